/*
 * Keeps the cache within a file count and a byte budget. evict_cache lists the cache and reads the
 * clock. evict_listed then sweeps stale temporary files and orders the rest by eviction class,
 * lower first, then by older modification time. It deletes from the front of that order until both
 * limits hold.
 */
#include "cache/eviction.hpp"

#include <algorithm>
#include <chrono>
#include <unistd.h>
#include <vector>

#include "cache/listing.hpp"
#include "cache/temp_file.hpp"
#include "lib/settings.hpp"

namespace vlk {
namespace {

bool is_stale_temp_file(const CacheFile& file, std::int64_t now_s) {
  // With now_s 10000, a temporary file modified at 6400 or earlier is stale.
  return is_temp_file_name(file.path.filename().native()) &&
         file.modified.seconds <= now_s - STALE_TEMP_FILE_AGE_S;
}

// Deletes leftovers of interrupted writes; what is deleted leaves the list.
void sweep_stale_temp_files(std::vector<CacheFile>& files, std::int64_t now_s, const FileRemover& remove_file) {
  // A stale file whose deletion fails stays listed and counts against the limits.
  std::erase_if(files, [&](const CacheFile& file) { return is_stale_temp_file(file, now_s) && remove_file(file.path); });
}

bool evicts_before(const CacheFile& a, const CacheFile& b) {
  const int class_a = eviction_class(a.ns);
  const int class_b = eviction_class(b.ns);
  if (class_a != class_b) return class_a < class_b;
  // Ties on class go by modification time, nanoseconds included; stable_sort keeps listing order
  // for equal times.
  return a.modified < b.modified;
}

}  // namespace

CacheLimits cache_limits() {
  const std::uint64_t configured = process_settings().cache_budget_bytes;
  // A configured budget of 0 means none was set.
  return CacheLimits{CACHE_FILE_LIMIT, configured != 0 ? configured : DEFAULT_CACHE_BUDGET_BYTES};
}

void evict_cache(const std::filesystem::path& cache_dir) {
  std::vector<CacheFile> files = list_cache_files(cache_dir);
  if (files.empty()) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  evict_listed(std::move(files), cache_limits(), std::chrono::duration_cast<std::chrono::seconds>(now).count(),
               [](const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; });
}

void evict_listed(std::vector<CacheFile> files, CacheLimits limits, std::int64_t now_s,
                  const FileRemover& remove_file) {
  sweep_stale_temp_files(files, now_s, remove_file);
  std::stable_sort(files.begin(), files.end(), evicts_before);

  std::uint64_t total_bytes = 0;
  for (const CacheFile& file : files) total_bytes += file.size_bytes;
  std::uint64_t count = files.size();

  for (const CacheFile& file : files) {
    // Checked before each deletion, so nothing is deleted when the cache is already within both
    // limits.
    if (count <= limits.max_files && total_bytes <= limits.max_bytes) break;
    // A file that cannot be deleted keeps counting; the next one goes instead.
    if (!remove_file(file.path)) continue;
    total_bytes -= std::min(total_bytes, file.size_bytes);
    --count;
  }
}

}  // namespace vlk
