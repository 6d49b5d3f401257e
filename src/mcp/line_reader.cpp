/*
 * Splits what one descriptor delivers into lines, keeping unreturned bytes in buffer_ together
 * with how much of them holds no line feed, so a long line that arrives over many reads is
 * searched only in its new bytes.
 */
#include "mcp/line_reader.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace vlk::mcp {
namespace {

constexpr std::size_t READ_CHUNK_BYTES = 65536;

}  // namespace

Result<std::optional<std::string>> LineReader::next() {
  std::array<char, READ_CHUNK_BYTES> chunk;
  for (;;) {
    if (const std::size_t feed = buffer_.find('\n', scanned_); feed != std::string::npos) {
      std::string line = buffer_.substr(0, feed + 1);
      buffer_.erase(0, feed + 1);
      scanned_ = 0;
      return line;
    }
    // The next search starts past what was just searched: 65536 buffered bytes without a feed mean
    // it begins at byte 65536.
    scanned_ = buffer_.size();
    if (ended_) {
      if (buffer_.empty()) return std::optional<std::string>{};
      return std::optional<std::string>{std::exchange(buffer_, std::string())};
    }
    const ssize_t got = ::read(fd_, chunk.data(), chunk.size());
    if (got > 0) {
      buffer_.append(chunk.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || errno == EBADF) {
      ended_ = true;
    } else if (errno != EINTR) {
      return std::unexpected(Error(fmt::format("cannot read stdin: {}", std::system_category().message(errno))));
    }
  }
}

}  // namespace vlk::mcp
