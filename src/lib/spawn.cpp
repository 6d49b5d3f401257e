/*
 * Starts child processes through posix_spawn. SpawnSettings prepares one spawn: stdin comes from
 * the null device, stdout and stderr are duplicated or discarded, inherited descriptors are closed
 * where the platform allows, signal actions are reset and the mask is cleared. spawn_child then
 * turns the plan's program, arguments and environment into null-terminated arrays. The helpers
 * find this program's own executable, copy the environment with overrides applied, and open a
 * close-on-exec pipe. Failures return Error values that carry the system message for the error
 * number.
 */
#include "lib/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

extern char** environ;

namespace vlk {
namespace {

namespace fs = std::filesystem;

constexpr const char* NULL_DEVICE = "/dev/null";

// Wraps an error number as an Error carrying the system's text for it.
Error system_error(int error_number) { return Error(std::system_category().message(error_number)); }

class SpawnSettings {
 public:
  SpawnSettings() {
    // Each init outcome is kept, so the destructor frees only what was initialised and prepare
    // refuses to go on after a failed init.
    files_ok_ = posix_spawn_file_actions_init(&files_) == 0;
    attributes_ok_ = posix_spawnattr_init(&attributes_) == 0;
  }
  ~SpawnSettings() {
    if (files_ok_) posix_spawn_file_actions_destroy(&files_);
    if (attributes_ok_) posix_spawnattr_destroy(&attributes_);
  }
  // A copy would destroy the same spawn structures twice.
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // 0 or the error number of the step that failed.
  int prepare(const SpawnPlan& plan) {
    // A failed init is reported as ENOMEM, whatever code init itself returned.
    if (!files_ok_ || !attributes_ok_) return ENOMEM;
    // Descriptor 0 in the child reads the null device, so the child never shares this process's
    // input.
    if (int rc = posix_spawn_file_actions_addopen(&files_, 0, NULL_DEVICE, O_RDONLY, 0)) return rc;
    if (int rc = output_to(1, plan.stdout_fd)) return rc;
    if (int rc = output_to(2, plan.stderr_fd)) return rc;
    // SETSIGDEF and SETSIGMASK make the default set and empty mask below take effect in the child.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Whatever another thread has open right now (a connection, a cache
    // file, another child's pipe) stays with this process.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&files_, 3)) return rc;
#elif defined(POSIX_SPAWN_CLOEXEC_DEFAULT)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    if (plan.own_process_group) {
      flags |= POSIX_SPAWN_SETPGROUP;
      if (int rc = posix_spawnattr_setpgroup(&attributes_, 0)) return rc;
    }
    sigset_t all;
    sigfillset(&all);
    // SIGKILL and SIGSTOP cannot have their action changed, so they are taken out of the default
    // set.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    // SIGPIPE in particular: this process ignores it.
    if (int rc = posix_spawnattr_setsigdefault(&attributes_, &all)) return rc;
    sigset_t none;
    sigemptyset(&none);
    // The child starts with no signal blocked, whatever this thread blocks at the time.
    if (int rc = posix_spawnattr_setsigmask(&attributes_, &none)) return rc;
    return posix_spawnattr_setflags(&attributes_, flags);
  }

  const posix_spawn_file_actions_t* files() const { return &files_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  int output_to(int target, int source) {
    // A negative descriptor means the stream is discarded and goes to the null device.
    if (source < 0) return posix_spawn_file_actions_addopen(&files_, target, NULL_DEVICE, O_WRONLY, 0);
    return posix_spawn_file_actions_adddup2(&files_, source, target);
  }

  posix_spawn_file_actions_t files_{};
  posix_spawnattr_t attributes_{};
  bool files_ok_ = false;
  bool attributes_ok_ = false;
};

// The pointers point into `texts`, so `texts` must outlive the array and must not be resized
// meanwhile. The trailing nullptr ends the list, as argv and envp require.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Result<pid_t> spawn_child(const SpawnPlan& plan) {
  SpawnSettings settings;
  if (int rc = settings.prepare(plan)) return std::unexpected(system_error(rc));

  std::vector<std::string> argument_texts;
  argument_texts.reserve(plan.arguments.size() + 1);
  // argv[0] is the program's path itself, followed by the plan's arguments.
  argument_texts.push_back(plan.program.native());
  argument_texts.insert(argument_texts.end(), plan.arguments.begin(), plan.arguments.end());
  std::vector<char*> argv = pointers_to(argument_texts);
  // A mutable copy, since pointers_to needs char* into strings it can change, and `plan` is const.
  std::vector<std::string> environment_texts = plan.environment;
  std::vector<char*> envp = pointers_to(environment_texts);

  pid_t child = 0;
  // posix_spawn returns its error number directly rather than through errno.
  const int rc =
      posix_spawn(&child, plan.program.c_str(), settings.files(), settings.attributes(), argv.data(), envp.data());
  if (rc != 0) return std::unexpected(system_error(rc));
  return child;
}

Result<fs::path> current_executable() {
#if defined(__APPLE__)
  std::uint32_t size = 0;
  // A call with size 0 fails but stores the needed buffer size in `size`.
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return fail("the executable path does not fit");
  // Cuts at the first NUL, since the path may be shorter than the buffer.
  buffer.resize(std::strlen(buffer.c_str()));
  std::error_code error;
  fs::path resolved = fs::canonical(buffer, error);
  // When resolving fails, the unresolved path is still returned rather than an error.
  if (error) return fs::path(buffer);
  return resolved;
#else
  std::error_code first_error;
  // Each link is tried in turn, and the first that reads without error to an absolute target wins.
  for (const char* link : {"/proc/self/exe", "/proc/curproc/exe", "/proc/curproc/file"}) {
    std::error_code error;
    fs::path target = fs::read_symlink(link, error);
    if (!error && target.is_absolute()) return target;
    // Only the first failure is kept. A link that reads fine but gives a relative target counts as
    // no-such-file.
    if (!first_error) first_error = error ? error : std::make_error_code(std::errc::no_such_file_or_directory);
  }
  return std::unexpected(Error(first_error.message()));
#endif
}

std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> entries;
  // A null environ yields no inherited entries at all.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    bool replaced = false;
    for (const auto& [name, value] : overrides)
      replaced = replaced || (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=');
    if (!replaced) entries.emplace_back(text);
  }
  // Overrides go after the kept entries, in their given order, including names not already
  // present.
  for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
  return entries;
}

Result<std::pair<int, int>> cloexec_pipe() {
  int ends[2] = {-1, -1};
#if defined(__linux__)
  // pipe2 sets close-on-exec on both ends at the moment they are created.
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(system_error(errno));
#else
  // Without pipe2 a child started in between could inherit the ends; every
  // spawn here closes inherited descriptors anyway.
  if (::pipe(ends) != 0) return std::unexpected(system_error(errno));
  for (int end : ends) ::fcntl(end, F_SETFD, FD_CLOEXEC);
#endif
  // The first end is the read end and the second is the write end.
  return std::pair{ends[0], ends[1]};
}

}  // namespace vlk
