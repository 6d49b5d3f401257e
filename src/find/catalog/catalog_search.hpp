// Searches a stored catalog straight from its cache file: records are scored
// as the file is read (cache/entry_stream.hpp) and only the best ones are
// kept, so a catalog of any size costs about its file's size in memory.
// Gives exactly what reading the catalog with cache_read_datasets and then
// search_catalog (find/query_text.hpp) gives, and deletes a file that does
// not read as a catalog, as that reader does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "cache/store.hpp"

namespace vlk {

struct CatalogHits {
  std::vector<Dataset> hits;  // at most per_source, best first
  bool stale = false;         // the catalog is older than ttl_s or of another version
};

// Nothing when there is no usable catalog file for `source_id`.
std::optional<CatalogHits> search_cached_catalog(const std::filesystem::path& cache_dir, std::string_view source_id,
                                                 std::uint64_t ttl_s, std::string_view query,
                                                 std::uint64_t per_source, std::uint64_t now_s = unix_now_s());

}  // namespace vlk
