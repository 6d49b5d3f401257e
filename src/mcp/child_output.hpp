// Reads a child's stdout and stderr together until both end, so that a
// child writing much to one of them can never block on the other: stdout is
// gathered whole, stderr goes through the relay as it arrives. Both
// descriptors are closed and set to -1 on return, also when an exception
// passes (so a child still writing meets a closed pipe rather than a full one). A read error ends the reading and comes
// back as its text; what was read is then of no use.
#pragma once

#include <expected>
#include <string>

#include "mcp/stderr_relay.hpp"

namespace vlk::mcp {

inline constexpr std::size_t CHILD_READ_BUFFER_BYTES = 8192;

std::expected<std::string, std::string> collect_child_output(int& stdout_fd, int& stderr_fd, StderrRelay& relay);

}  // namespace vlk::mcp
