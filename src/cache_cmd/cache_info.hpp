// `cache info`: where the cache lives, how many files and bytes it holds and
// its budget, as two lines on stdout or the "velkaris-cache-info/1"
// document. Reads metadata only; creates, writes and deletes nothing.
#pragma once

#include <cstdint>
#include <filesystem>

#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

// Files directly inside the five namespace directories and their bytes.
struct CacheCount {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

CacheCount count_cache(const std::filesystem::path& cache_dir);

Status run_cache_info(const std::filesystem::path& cache_dir, bool json, ColorChoice color);

}  // namespace vlk
