#include "output/stream.hpp"

#include <cerrno>
#include <csignal>
#include <signal.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <system_error>
#include <unistd.h>

#include <mutex>

#include <fmt/format.h>

#include "lib/settings.hpp"
#include "lib/signal_end.hpp"

namespace vlk {
namespace {

// Per-stream overrides for tests. Plain values: set before any output thread
// starts, trivially destructible so late readers during exit are safe.
struct StreamOverride {
  int fd = -1;
  signed char terminal = -1;  // -1 real, 0 false, 1 true
  bool has_window = false;
  WindowSize window{};
};

StreamOverride overrides[3];

StreamOverride& override_of(StdStream stream) { return overrides[static_cast<unsigned>(stream)]; }

// One lock per stream, held for the whole of one `write_bytes`. A pipe takes
// at most its atomic size (4 KiB) in one piece; a longer line goes out in
// several writes, and without the lock two threads' pieces would mix inside
// a line. std::mutex is trivially destructible here, so writes during exit
// stay safe.
std::mutex write_locks[3];

std::mutex& write_lock_of(StdStream stream) { return write_locks[static_cast<unsigned>(stream)]; }

// The write met a closed pipe and the program wants that to end it quietly,
// as SIGPIPE's default action would. Should the signal not be delivered, the
// caller returns the broken-pipe error, which the top level also turns into a
// silent exit.
void end_process_by_sigpipe() { raise_with_default_action(SIGPIPE); }

Error write_error(StdStream stream, int error_number) {
  const IoKind kind = error_number == EPIPE ? IoKind::BrokenPipe : IoKind::Other;
  return Error(fmt::format("cannot write to {}: {}", stream_name(stream),
                           std::generic_category().message(error_number)),
               kind);
}

// A non-blocking descriptor that is full: wait until it takes bytes again.
void wait_writable(int fd) {
  pollfd entry{fd, POLLOUT, 0};
  while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

const char* stream_name(StdStream stream) {
  switch (stream) {
    case StdStream::Stdin: return "stdin";
    case StdStream::Stdout: return "stdout";
    case StdStream::Stderr: return "stderr";
  }
  return "stream";
}

int stream_fd(StdStream stream) {
  const int redirected = override_of(stream).fd;
  return redirected >= 0 ? redirected : static_cast<int>(stream);
}

bool is_terminal(StdStream stream) {
  const signed char faked = override_of(stream).terminal;
  if (faked >= 0) return faked == 1;
  return ::isatty(stream_fd(stream)) == 1;
}

std::optional<WindowSize> window_size(StdStream stream) {
  const StreamOverride& faked = override_of(stream);
  if (faked.terminal >= 0) {
    if (faked.terminal == 0 || !faked.has_window) return std::nullopt;
    if (faked.window.rows == 0 || faked.window.cols == 0) return std::nullopt;
    return faked.window;
  }
  winsize size{};
  if (::ioctl(stream_fd(stream), TIOCGWINSZ, &size) != 0) return std::nullopt;
  if (size.ws_row == 0 || size.ws_col == 0) return std::nullopt;
  return WindowSize{size.ws_row, size.ws_col};
}

Status write_bytes(StdStream stream, std::string_view bytes) {
  const int fd = stream_fd(stream);
  const std::lock_guard whole_write(write_lock_of(stream));
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    const int error_number = errno;
    if (error_number == EINTR) continue;
    if (error_number == EAGAIN || error_number == EWOULDBLOCK) {
      wait_writable(fd);
      continue;
    }
    if (error_number == EPIPE && QUIET_BROKEN_PIPE.load()) end_process_by_sigpipe();
    return std::unexpected(write_error(stream, error_number));
  }
  return {};
}

namespace stream_test_hooks {

void redirect(StdStream stream, int fd) { override_of(stream).fd = fd; }

void fake_terminal(StdStream stream, std::optional<bool> terminal) {
  override_of(stream).terminal = terminal ? static_cast<signed char>(*terminal ? 1 : 0) : -1;
}

void fake_window(StdStream stream, std::optional<WindowSize> size) {
  override_of(stream).has_window = size.has_value();
  override_of(stream).window = size.value_or(WindowSize{});
}

void reset() {
  for (auto& entry : overrides) entry = StreamOverride{};
}

}  // namespace stream_test_hooks

}  // namespace vlk
