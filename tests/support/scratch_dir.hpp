// A fresh directory for one test, removed with everything in it afterwards
// (permissions restored first, so read-only leftovers go too).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vlk::testing_support {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view part) const { return path_ / part; }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path` plainly (creating parent directories), for fixtures.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The whole file, or "<missing>" when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Sets the modification time to `seconds` since the UNIX epoch.
void set_mtime(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds = 0);
// Permission bits of the file (symbolic links not followed).
unsigned mode_bits(const std::filesystem::path& path);
// The process's umask, read without changing it for longer than a moment.
unsigned current_umask();

}  // namespace vlk::testing_support
