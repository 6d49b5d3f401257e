// What the cache holds: every regular file directly inside the five
// namespace directories, described by its metadata alone (no file is
// opened). Symbolic links, subdirectories and other special files are
// neither listed nor followed; files beside the namespace directories are
// not part of the cache. Listing never fails: what cannot be read is left out.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "cache/namespace.hpp"

namespace vlk {

struct FileTime {
  std::int64_t seconds = 0;  // since the UNIX epoch
  std::uint32_t nanoseconds = 0;
  auto operator<=>(const FileTime&) const = default;
};

struct CacheFile {
  std::filesystem::path path;  // namespace directory / entry name
  FileTime modified;
  std::uint64_t size_bytes = 0;  // the length, not the space allocated
  CacheNamespace ns = CacheNamespace::Queries;
};

// Namespaces in value order; within one directory, the order the system's
// directory listing gives.
std::vector<CacheFile> list_cache_files(const std::filesystem::path& cache_dir);

// How many files the cache holds and their bytes, over the same listing.
struct CacheCount {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

CacheCount count_cache(const std::filesystem::path& cache_dir);

}  // namespace vlk
