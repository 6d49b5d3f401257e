// Keeps the cache within its budget: at most 2000 files and at most the byte
// budget (VELKARIS_CACHE_MAX_MB, else 30,000,000 bytes). The least valuable
// files go first: answers to queries, oldest first; then catalogs, oldest
// first; markers and failure records last. Before that, temporary files that
// a killed writer left behind are swept once they are an hour old.
// Eviction is silent: it prints nothing and never fails its caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "cache/listing.hpp"
#include "cache/namespace.hpp"

namespace vlk {

inline constexpr std::uint64_t CACHE_FILE_LIMIT = 2000;
// The cache budget is set in whole megabytes of this many bytes.
inline constexpr std::uint64_t BYTES_PER_MB = 1'000'000;
inline constexpr std::uint64_t DEFAULT_CACHE_BUDGET_BYTES = 30 * BYTES_PER_MB;
// A temporary file this old belongs to no live write any more.
inline constexpr std::int64_t STALE_TEMP_FILE_AGE_S = 3600;

struct CacheLimits {
  std::uint64_t max_files = CACHE_FILE_LIMIT;
  std::uint64_t max_bytes = DEFAULT_CACHE_BUDGET_BYTES;
};

// The process's limits: the file limit and the configured byte budget.
CacheLimits cache_limits();

// 0 for queries, 1 for catalogs, 2 for the markers and failure records.
constexpr int eviction_class(CacheNamespace ns) {
  switch (ns) {
    case CacheNamespace::Queries: return 0;
    case CacheNamespace::Catalogs: return 1;
    default: return 2;
  }
}

void evict_cache(const std::filesystem::path& cache_dir);

// The walk itself over listed files, with the limits, the clock and the
// deletion given (true when the file was deleted), so that tests can make a
// deletion fail.
using FileRemover = std::function<bool(const std::filesystem::path&)>;
void evict_listed(std::vector<CacheFile> files, CacheLimits limits, std::int64_t now_s,
                  const FileRemover& remove_file);

}  // namespace vlk
