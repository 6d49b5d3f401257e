/*
 * Backs `cache info` and the counting that `cache clear` also uses: totals the listed cache files
 * and prints them beside the budget from cache_limits.
 */
#include "cache_cmd/cache_info.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cache/atomic_write.hpp"
#include "cache/eviction.hpp"
#include "cache/listing.hpp"
#include "lib/human_size.hpp"
#include "output/color.hpp"
#include "output/json_print.hpp"

namespace vlk {

CacheCount count_cache(const std::filesystem::path& cache_dir) {
  CacheCount count;
  // Each listed file adds one to the file count and its size to the byte total, so the totals
  // cover only what list_cache_files reports.
  for (const CacheFile& file : list_cache_files(cache_dir)) {
    ++count.files;
    count.bytes += file.size_bytes;
  }
  return count;
}

Status run_cache_info(const std::filesystem::path& cache_dir, bool json, ColorChoice color) {
  const CacheCount count = count_cache(cache_dir);
  const CacheLimits limits = cache_limits();
  if (json) {
    nlohmann::json document = {
        {"budget_bytes", limits.max_bytes}, {"budget_files", limits.max_files}, {"bytes", count.bytes},
        {"files", count.files},             {"path", display_path(cache_dir)},  {"schema", "velkaris-cache-info/1"},
    };
    return print_json(color, document);
  }
  // A nonzero cache_budget_bytes means VELKARIS_CACHE_MAX_MB was set, and the text line then names
  // it after the budget.
  const bool set_by_variable = process_settings().cache_budget_bytes != 0;
  const std::string text =
      fmt::format("{}\n{} files, {} of {} budget{} ({} files max)\n", display_path(cache_dir), count.files,
                  human_size(count.bytes), human_size(limits.max_bytes),
                  set_by_variable ? ", set by VELKARIS_CACHE_MAX_MB" : "", limits.max_files);
  return color_writer(StdStream::Stdout, color).write(text);
}

}  // namespace vlk
