// The `cache` command: resolves the application directories (no home
// directory fails every subcommand before anything else), then runs `info`
// or `clear` on the cache directory, or hands `warm` its ids and dry-run flag.
#pragma once

#include "cli/command_line.hpp"
#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

Status run_cache_command(const cmd::Cache& cache, const RunSettings& settings);

}  // namespace vlk
