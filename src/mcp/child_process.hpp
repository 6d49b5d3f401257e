// One tool call's child: this program started with the server's own flags,
// the tool's command line and an adjusted copy of the environment, stdin on
// the null device and stdout and stderr on pipes whose read ends the server
// keeps. Whoever takes a call out of the table of running calls reaps its
// child, so no zombie is left; descriptors are closed by their holder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/error.hpp"

namespace vlk::mcp {

// The child options, copied from the server's global flags.
struct ChildOptions {
  std::optional<std::string> cache_dir;
  std::uint64_t connect_timeout_s = 10;
  bool quiet = false;
  std::uint8_t verbose = 0;
};

struct ChildProcess {
  pid_t pid = -1;
  int stdout_fd = -1;  // read ends; -1 once taken or closed
  int stderr_fd = -1;
};

// "--quiet" when quiet, "--verbose" once per count, then the tool's argv.
std::vector<std::string> child_arguments(const ChildOptions& options, const std::vector<std::string>& tool_argv);

// This process's environment with VELKARIS_CONNECT_TIMEOUT always set and
// VELKARIS_CACHE_DIR set when the server has a cache directory of its own.
std::vector<std::string> child_environment(const ChildOptions& options);

// Starts the child; the error carries the system's text.
Result<ChildProcess> start_child(const std::filesystem::path& program, std::vector<std::string> arguments,
                                 std::vector<std::string> environment);

// Waits for the child to end and reaps it: its wait status, or the text of
// the wait's failure.
std::expected<int, std::string> wait_for_child(pid_t pid);

// SIGKILL, then reap, then close the read ends still held. Errors ignored.
void stop_child(ChildProcess& child);

void close_fd(int& fd);

}  // namespace vlk::mcp
