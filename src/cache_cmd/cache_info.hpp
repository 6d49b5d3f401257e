// `cache info`: where the cache lives, how many files and bytes it holds and
// its budget, as two lines on stdout or the "velkaris-cache-info/1"
// document. Reads metadata only; creates, writes and deletes nothing.
#pragma once

#include <cstdint>
#include <filesystem>

#include "cache/listing.hpp"
#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

Status run_cache_info(const std::filesystem::path& cache_dir, bool json, ColorChoice color);

}  // namespace vlk
