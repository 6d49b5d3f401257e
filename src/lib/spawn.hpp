// Starting this program (or another one we name by path) as a child process:
// posix_spawn with an argument vector, never a shell, so no argument can be
// read as anything but itself. The child gets stdin on the null device,
// stdout and stderr on the null device or on the descriptors given, no other
// inherited descriptor, default signal actions and an empty signal mask.
// Failures come back as errors carrying the system's text.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/error.hpp"

namespace vlk {

struct SpawnPlan {
  std::filesystem::path program;
  std::vector<std::string> arguments;    // after argv[0], which is `program`
  std::vector<std::string> environment;  // the whole environment, "NAME=value" each
  int stdout_fd = -1;                    // becomes the child's stdout; -1: the null device
  int stderr_fd = -1;                    // becomes the child's stderr; -1: the null device
  bool own_process_group = false;
};

// The child's process id.
Result<pid_t> spawn_child(const SpawnPlan& plan);

// The path of the running executable, as the system reports it.
Result<std::filesystem::path> current_executable();

// This process's environment with each named variable set to its value
// (replacing any entry of that name). Reads `environ` and never changes it,
// so it is safe while other threads run as long as nothing calls setenv.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& overrides);

// A pipe whose two ends are close-on-exec; {read end, write end}.
Result<std::pair<int, int>> cloexec_pipe();

}  // namespace vlk
