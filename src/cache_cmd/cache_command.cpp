/*
 * Entry points of the three cache subcommands: each resolves the application directories and, if
 * that fails, returns that error unchanged before running its subcommand.
 */
#include "cache_cmd/cache_command.hpp"

#include "cache_cmd/cache_clear.hpp"
#include "cache_cmd/cache_info.hpp"
#include "cache_cmd/cache_warm.hpp"
#include "lib/dirs.hpp"

namespace vlk {

Status run_cache_info_command(const RunSettings& settings) {
  auto dirs = app_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  return run_cache_info(dirs->cache, settings.json, settings.color);
}

Status run_cache_warm_command(const CacheWarmArgs& args, const RunSettings& settings) {
  auto dirs = app_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  // The resolved directories are not passed on; cache_warm loads its own context and uses that
  // context's cache directory.
  return cache_warm(settings.json, settings.color, args.only, args.dry_run);
}

Status run_cache_clear_command(const CacheClearArgs& args, const RunSettings& settings) {
  auto dirs = app_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  return run_cache_clear(dirs->cache, args.dry_run, settings.json, settings.color);
}

}  // namespace vlk
