/*
 * Lists the cache by reading each namespace directory in turn with opendir and readdir, stating
 * every entry relative to the open directory; count_cache totals the same listing.
 */
#include "cache/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace vlk {
namespace {

namespace fs = std::filesystem;

FileTime modification_time(const struct stat& info) {
#ifdef __APPLE__
  const struct timespec& time = info.st_mtimespec;
#else
  const struct timespec& time = info.st_mtim;
#endif
  // Out-of-range nanoseconds yield a zero time, the oldest possible.
  if (time.tv_nsec < 0 || time.tv_nsec >= 1'000'000'000) return FileTime{};
  return FileTime{static_cast<std::int64_t>(time.tv_sec), static_cast<std::uint32_t>(time.tv_nsec)};
}

void list_namespace(const fs::path& dir, CacheNamespace ns, std::vector<CacheFile>& out) {
  DIR* stream = ::opendir(dir.c_str());
  // A missing or unreadable directory adds nothing.
  if (stream == nullptr) return;
  const int dir_fd = ::dirfd(stream);
  while (const struct dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // Without following links, a symbolic link is seen as itself and dropped by the regular-file
    // test; an entry gone since readdir fails here and is skipped.
    if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode)) continue;
    out.push_back(CacheFile{dir / name, modification_time(info), static_cast<std::uint64_t>(info.st_size), ns});
  }
  ::closedir(stream);
}

}  // namespace

std::vector<CacheFile> list_cache_files(const fs::path& cache_dir) {
  std::vector<CacheFile> files;
  for (const CacheNamespace ns : ALL_CACHE_NAMESPACES) list_namespace(cache_dir / namespace_dir(ns), ns, files);
  return files;
}

CacheCount count_cache(const fs::path& cache_dir) {
  CacheCount count;
  for (const CacheFile& file : list_cache_files(cache_dir)) {
    ++count.files;
    count.bytes += file.size_bytes;
  }
  return count;
}

}  // namespace vlk
