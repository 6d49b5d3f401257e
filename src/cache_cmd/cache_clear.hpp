// `cache clear`: deletes the five namespace directories (in the order
// queries, catalogs, outages, warming, failures) and then the cache directory
// when it is left empty; with --dry-run only reports what it would delete.
// Anything else in the cache directory is neither counted nor deleted.
#pragma once

#include <filesystem>

#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

// Stops at the first namespace directory that cannot be removed (a missing
// one is skipped) and returns that error; the cache directory itself is
// removed only when empty, and failing that is no error.
Status cache_clear(const std::filesystem::path& cache_dir);

Status run_cache_clear(const std::filesystem::path& cache_dir, bool dry_run, bool json, ColorChoice color);

}  // namespace vlk
