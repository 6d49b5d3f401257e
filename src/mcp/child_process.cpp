/*
 * Prepares and runs one child process. child_arguments and child_environment build its flags and
 * variables. start_child creates two close-on-exec pipes and spawns the child with their write
 * ends, while wait_for_child and stop_child reap it. close_fd sets a descriptor to -1, so closing
 * twice does nothing.
 */
#include "mcp/child_process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "lib/spawn.hpp"

namespace vlk::mcp {
namespace {

constexpr const char* CACHE_DIR_VARIABLE = "VELKARIS_CACHE_DIR";
constexpr const char* CONNECT_TIMEOUT_VARIABLE = "VELKARIS_CONNECT_TIMEOUT";

}  // namespace

std::vector<std::string> child_arguments(const ChildOptions& options, const std::vector<std::string>& tool_argv) {
  std::vector<std::string> arguments;
  if (options.quiet) arguments.emplace_back("--quiet");
  // A verbose count of 2 adds two --verbose flags, both ahead of the tool's own argv.
  for (std::uint8_t i = 0; i < options.verbose; ++i) arguments.emplace_back("--verbose");
  arguments.insert(arguments.end(), tool_argv.begin(), tool_argv.end());
  return arguments;
}

std::vector<std::string> child_environment(const ChildOptions& options) {
  std::vector<std::pair<std::string, std::string>> overrides;
  if (options.cache_dir) overrides.emplace_back(CACHE_DIR_VARIABLE, *options.cache_dir);
  overrides.emplace_back(CONNECT_TIMEOUT_VARIABLE, std::to_string(options.connect_timeout_s));
  return environment_with(overrides);
}

Result<ChildProcess> start_child(const std::filesystem::path& program, std::vector<std::string> arguments,
                                 std::vector<std::string> environment) {
  auto out = cloexec_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = cloexec_pipe();
  if (!err) {
    ::close(out->first);
    ::close(out->second);
    return std::unexpected(err.error());
  }
  SpawnPlan plan{program, std::move(arguments), std::move(environment), out->second, err->second, false};
  auto pid = spawn_child(plan);
  ::close(out->second);
  ::close(err->second);
  if (!pid) {
    ::close(out->first);
    ::close(err->first);
    return std::unexpected(pid.error());
  }
  return ChildProcess{*pid, out->first, err->first};
}

std::expected<int, std::string> wait_for_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(std::system_category().message(errno));
  }
  return status;
}

void stop_child(ChildProcess& child) {
  if (child.pid > 0) {
    (void)::kill(child.pid, SIGKILL);
    (void)wait_for_child(child.pid);
    // Setting pid to -1 makes a second stop skip the kill and the wait.
    child.pid = -1;
  }
  close_fd(child.stdout_fd);
  close_fd(child.stderr_fd);
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace vlk::mcp
