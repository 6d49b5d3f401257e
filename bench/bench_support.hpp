// Helpers shared by the benchmarks: a private cache directory under the
// system temporary directory, removed with everything in it when done, and
// the process's peak extra memory while some work runs (Linux only).
#pragma once

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// One "VmXXX:" field of /proc/self/status in kB; 0 when it cannot be read.
inline std::uint64_t status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string name;
  while (status >> name) {
    if (name == field) {
      std::uint64_t kb = 0;
      status >> kb;
      return kb;
    }
    std::getline(status, name);
  }
  return 0;
}

// The process's extra memory at its highest while `work` runs, in bytes.
// Resets the high-water mark through /proc/self/clear_refs.
template <typename Work>
std::uint64_t peak_extra_bytes(Work&& work) {
  ::malloc_trim(0);
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
  }
  const std::uint64_t before_kb = status_kb("VmRSS:");
  work();
  const std::uint64_t peak_kb = status_kb("VmHWM:");
  return peak_kb > before_kb ? (peak_kb - before_kb) * 1024 : 0;
}

}  // namespace vlk::bench_support
