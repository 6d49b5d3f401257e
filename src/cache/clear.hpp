// Emptying the cache: the five namespace directories go, in value order, and
// then the cache directory itself when nothing else is left in it. Anything
// else in the cache directory is left alone.
#pragma once

#include <filesystem>

#include "lib/error.hpp"

namespace vlk {

// Stops at the first namespace directory that cannot be removed (a missing
// one is skipped) and returns that error; the cache directory itself is
// removed only when empty, and failing that is no error.
Status cache_clear(const std::filesystem::path& cache_dir);

}  // namespace vlk
