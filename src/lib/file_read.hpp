// Reading a small file whole without ever blocking on it: only a regular
// file (symbolic links followed) is read, so a pipe or device placed where a
// cache or credentials file belongs cannot stall the program, and a file
// larger than the caller's cap is refused before a byte of it is read.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace vlk {

enum class FileReadFault : std::uint8_t {
  Unreadable,  // missing, not a regular file, or a read error
  TooLarge,    // longer than the cap
};

// The whole content of a regular file of at most `max_bytes` bytes.
std::expected<std::string, FileReadFault> read_regular_file(const std::filesystem::path& path,
                                                            std::uint64_t max_bytes);

}  // namespace vlk
