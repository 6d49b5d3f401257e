// `cache clear`: deletes the five namespace directories (in the order
// queries, catalogs, outages, warming, failures) and then the cache directory
// when it is left empty; with --dry-run only reports what it would delete.
// Anything else in the cache directory is neither counted nor deleted.
#pragma once

#include <filesystem>

#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

Status run_cache_clear(const std::filesystem::path& cache_dir, bool dry_run, bool json, ColorChoice color);

}  // namespace vlk
