// The `cache` subcommands: each resolves the application directories first
// (no home directory fails every subcommand before anything else), then
// `info` and `clear` work on the cache directory and `warm` gets its ids and
// dry-run flag.
#pragma once

#include "cli/command_line.hpp"
#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

Status run_cache_info_command(const RunSettings& settings);
Status run_cache_warm_command(const CacheWarmArgs& args, const RunSettings& settings);
Status run_cache_clear_command(const CacheClearArgs& args, const RunSettings& settings);

}  // namespace vlk
