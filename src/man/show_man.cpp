#include "man/show_man.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cache/atomic_write.hpp"
#include "lib/env.hpp"
#include "lib/signal_end.hpp"
#include "lib/unique_file.hpp"

extern char** environ;

namespace vlk {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view PAGE_PREFIX = "velkaris-";
constexpr std::string_view PAGE_SUFFIX = ".1";
constexpr mode_t PAGE_MODE = 0600;
constexpr const char* MAN_PROGRAM = "man";

// While `man` runs, Ctrl-C and Ctrl-\ belong to it (as with system(3)):
// this process keeps waiting, so that it can still remove the page.
class TerminalSignalsIgnored {
 public:
  TerminalSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &saved_int_);
    ::sigaction(SIGQUIT, &ignore, &saved_quit_);
  }
  ~TerminalSignalsIgnored() {
    ::sigaction(SIGINT, &saved_int_, nullptr);
    ::sigaction(SIGQUIT, &saved_quit_, nullptr);
  }
  TerminalSignalsIgnored(const TerminalSignalsIgnored&) = delete;
  TerminalSignalsIgnored& operator=(const TerminalSignalsIgnored&) = delete;

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_quit_ {};
};

// `man` starts with every signal at its default action (this process
// ignores SIGPIPE) and nothing blocked.
bool spawn_man(pid_t& pid, char* const argv[]) {
  posix_spawnattr_t attributes;
  if (::posix_spawnattr_init(&attributes) != 0) return false;
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  sigset_t none;
  sigemptyset(&none);
  const bool ready = ::posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
                     ::posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                     ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
  const bool started = ready && ::posix_spawnp(&pid, MAN_PROGRAM, nullptr, &attributes, argv, environ) == 0;
  ::posix_spawnattr_destroy(&attributes);
  return started;
}

struct ManEnd {
  bool shown = false;        // exited with status 0
  int terminal_signal = 0;   // SIGINT or SIGQUIT when it died by one
};

ManEnd man_end_of(int wait_status) {
  if (WIFEXITED(wait_status)) return ManEnd{WEXITSTATUS(wait_status) == 0, 0};
  if (WIFSIGNALED(wait_status) && (WTERMSIG(wait_status) == SIGINT || WTERMSIG(wait_status) == SIGQUIT))
    return ManEnd{false, WTERMSIG(wait_status)};
  return ManEnd{};
}

// The user's Ctrl-C (or Ctrl-\) reached `man` while this process ignored it;
// it now ends this process too, the way the user asked, so the shell sees
// an interrupted command and not a page printed after all.
[[noreturn]] void end_by_signal(int signal_number) {
  raise_with_default_action(signal_number);
  // Not delivered after all: the status a shell gives a command it killed.
  std::_Exit(128 + signal_number);
}

// Starts `man PATH` found on PATH and waits for it.
ManEnd man_shows(const fs::path& page_path) {
  std::string program(MAN_PROGRAM);
  std::string argument = page_path.string();
  char* argv[] = {program.data(), argument.data(), nullptr};
  const TerminalSignalsIgnored ignored;
  pid_t pid = 0;
  if (!spawn_man(pid, argv)) return ManEnd{};
  int status = 0;
  pid_t waited = 0;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited == pid ? man_end_of(status) : ManEnd{};
}

}  // namespace

std::optional<fs::path> temp_directory() {
  fs::path dir = env_nonempty("TMPDIR").value_or("/tmp");
  if (dir.is_absolute()) return dir;
  std::error_code error;
  const fs::path current = fs::current_path(error);
  if (error) return std::nullopt;
  return current / dir;
}

bool show_man_page(std::string_view page) {
  const auto dir = temp_directory();
  if (!dir) return false;
  auto file = create_unique_file(*dir, PAGE_PREFIX, PAGE_SUFFIX, PAGE_MODE);
  if (!file) return false;
  const bool written = write_all(file->fd, page) == 0;
  const ManEnd ended = written ? man_shows(file->path) : ManEnd{};
  ::unlink(file->path.c_str());
  ::close(file->fd);
  if (ended.terminal_signal != 0) end_by_signal(ended.terminal_signal);
  return ended.shown;
}

}  // namespace vlk
