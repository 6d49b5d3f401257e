// The local search over a downloaded catalog. Every query token must begin a
// word of the title or the description; a record scores 3 per token in the
// title, 1 per token found only in the description and 10 more when the
// title holds the tokens' phrase. Hits are ordered by score, then shorter
// title, then catalog position.
//
// A stored catalog is searched straight from its cache file: records are
// scored as the file is read (cache/entry_stream.hpp) and only the best ones
// are kept, so a catalog of any size costs about its file's size in memory.
// A catalog already in memory (one just downloaded) goes through the same
// scoring and the same best-hits keeping.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cache/store.hpp"
#include "lib/dataset.hpp"

namespace vlk {

// Scores records for one query. Holds scratch text, so one scorer serves
// one thread.
class CatalogScorer {
 public:
  explicit CatalogScorer(std::string_view query);

  // The score of a matching record; nothing for one that does not match,
  // and for every record when the query has no words.
  std::optional<std::uint32_t> score(const Dataset& record);

 private:
  // True only for a record that cannot match, found without normalising it.
  bool cannot_match(std::string_view title, std::string_view description) const;

  std::vector<std::string> patterns_;
  std::string phrase_;
  std::string title_;
  std::string description_;
};

// At most `per_source` copies of the best records for `query`, best first.
std::vector<Dataset> search_catalog(std::span<const Dataset> records, std::string_view query, std::uint64_t per_source);

struct CatalogHits {
  std::vector<Dataset> hits;  // at most per_source, best first
  bool stale = false;         // the catalog is older than ttl_s or of another version
};

// Nothing when there is no usable catalog file for `source_id`; a file that
// does not read as a catalog is deleted, as every cache reader does.
std::optional<CatalogHits> search_cached_catalog(const std::filesystem::path& cache_dir, std::string_view source_id,
                                                 std::uint64_t ttl_s, std::string_view query,
                                                 std::uint64_t per_source, std::uint64_t now_s = unix_now_s());

}  // namespace vlk
