/*
 * Removes each namespace directory under the cache directory in ALL_CACHE_NAMESPACES order,
 * checked with symlink_status so a link is removed rather than followed. It then calls rmdir on
 * the cache directory itself, which succeeds only when the directory is empty; its result is
 * ignored.
 */
#include "cache/clear.hpp"

#include <system_error>
#include <unistd.h>

#include "cache/namespace.hpp"

namespace vlk {

namespace fs = std::filesystem;

Status cache_clear(const fs::path& cache_dir) {
  for (CacheNamespace ns : ALL_CACHE_NAMESPACES) {
    const fs::path dir = cache_dir / namespace_dir(ns);
    std::error_code error;
    const auto status = fs::symlink_status(dir, error);
    if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(Error(error.message()));
    if (!fs::exists(status)) continue;
    fs::remove_all(dir, error);
    if (error) return std::unexpected(Error(error.message()));
  }
  ::rmdir(cache_dir.c_str());
  return {};
}

}  // namespace vlk
