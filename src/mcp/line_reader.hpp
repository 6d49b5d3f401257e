// Lines from a descriptor (the server's stdin), each up to and including
// its line feed, or up to the end of input for a last line without one.
// There is no length limit. A descriptor that is not open reads as the end
// of input; an interrupted read is repeated; any other failure is an error.
#pragma once

#include <optional>
#include <string>

#include "lib/error.hpp"

namespace vlk::mcp {

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line; nothing at the end of input.
  Result<std::optional<std::string>> next();

 private:
  int fd_;
  std::string buffer_;
  std::size_t scanned_ = 0;  // bytes of buffer_ known to hold no line feed
  bool ended_ = false;
};

}  // namespace vlk::mcp
