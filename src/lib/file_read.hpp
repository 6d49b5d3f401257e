// Reading a small file whole without ever blocking on it: only a regular
// file (symbolic links followed) is read, so a pipe or device placed where a
// cache or credentials file belongs cannot stall the program, and a file
// larger than the caller's cap is refused before a byte of it is read.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vlk {

enum class FileReadFault : std::uint8_t {
  Unreadable,  // missing, not a regular file, or a read error
  TooLarge,    // longer than the cap
};

// The whole content of a regular file of at most `max_bytes` bytes.
std::expected<std::string, FileReadFault> read_regular_file(const std::filesystem::path& path,
                                                            std::uint64_t max_bytes);

// A regular file mapped read-only, for large files read once: the text is
// the page cache itself, with no copy and no fresh memory to fill.
// The file must not be cut shorter while it is mapped (reading a page past
// the new end raises SIGBUS), so map only files that are replaced by rename
// and never rewritten in place, as cache files are.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view text() const { return {static_cast<const char*>(address_), size_bytes_}; }

 private:
  friend std::expected<MappedFile, FileReadFault> map_regular_file(const std::filesystem::path&, std::uint64_t);
  void* address_ = nullptr;
  std::size_t size_bytes_ = 0;
};

// The content of a regular file of at most `max_bytes` bytes, mapped: the
// same checks as read_regular_file, the bytes as they were measured on open.
std::expected<MappedFile, FileReadFault> map_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

}  // namespace vlk
