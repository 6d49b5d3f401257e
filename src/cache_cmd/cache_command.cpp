#include "cache_cmd/cache_command.hpp"

#include "cache_cmd/cache_clear.hpp"
#include "cache_cmd/cache_info.hpp"
#include "cache_cmd/cache_warm.hpp"
#include "lib/dirs.hpp"
#include "lib/overloaded.hpp"

namespace vlk {
namespace {

}  // namespace

Status run_cache_command(const cmd::Cache& cache, const RunSettings& settings) {
  auto dirs = app_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  return std::visit(Overloaded{
                        [&](const cmd::CacheInfo&) { return run_cache_info(dirs->cache, settings.json, settings.color); },
                        [&](const cmd::CacheWarm& warm) {
                          return cache_warm(settings.json, settings.color, warm.only, warm.dry_run);
                        },
                        [&](const cmd::CacheClear& clear) {
                          return run_cache_clear(dirs->cache, clear.dry_run, settings.json, settings.color);
                        },
                    },
                    cache.command);
}

}  // namespace vlk
