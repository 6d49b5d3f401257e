#include "cache_cmd/cache_clear.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cache/atomic_write.hpp"
#include "cache/clear.hpp"
#include "cache/namespace.hpp"
#include "cache_cmd/cache_info.hpp"
#include "lib/human_size.hpp"
#include "output/json_print.hpp"
#include "output/status.hpp"

namespace vlk {

namespace fs = std::filesystem;

Status run_cache_clear(const fs::path& cache_dir, bool dry_run, bool json, ColorChoice color) {
  const CacheCount count = count_cache(cache_dir);
  if (!dry_run) {
    if (auto cleared = cache_clear(cache_dir); !cleared) {
      return std::unexpected(std::move(cleared.error())
                                 .context(fmt::format("cannot remove {}\n  Try:   check that you can write to it",
                                                      display_path(cache_dir))));
    }
  }
  if (json) {
    nlohmann::json document = {
        {"bytes", count.bytes},
        {"dry_run", dry_run},
        {"files", count.files},
        {"path", display_path(cache_dir)},
        {"schema", "velkaris-cache-clear/1"},
    };
    return print_json(color, document);
  }
  status_ok(fmt::format("{} {} ({} files, {})", dry_run ? "would clear" : "cleared", display_path(cache_dir),
                        count.files, human_size(count.bytes)));
  return {};
}

}  // namespace vlk
