// Helpers shared by the benchmarks: a private cache directory under the
// system temporary directory, removed with everything in it when done.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vlk::bench_support {

class ScratchCache {
 public:
  ScratchCache() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vlk-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchCache() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchCache(const ScratchCache&) = delete;
  ScratchCache& operator=(const ScratchCache&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vlk::bench_support
