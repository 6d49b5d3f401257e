/*
 * Drains a child's two output pipes with poll. read_both waits on both descriptors, appends stdout
 * data to one string and hands each stderr chunk to the relay, closing each descriptor when it
 * reaches its end. collect_child_output wraps read_both so that both descriptors are closed
 * however it leaves.
 */
#include "mcp/child_output.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "mcp/child_process.hpp"

namespace vlk::mcp {
namespace {

std::string system_text(int error_number) { return std::system_category().message(error_number); }

// One read from a descriptor poll found ready: false at its end.
std::expected<bool, std::string> read_some(int fd, std::string& into) {
  std::array<char, CHILD_READ_BUFFER_BYTES> buffer;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) {
      into.append(buffer.data(), static_cast<std::size_t>(got));
      return true;
    }
    // A read of zero bytes is end of file. EINTR retries the read, and any other error ends
    // reading with the system's text.
    if (got == 0) return false;
    if (errno != EINTR) return std::unexpected(system_text(errno));
  }
}

std::expected<std::string, std::string> read_both(int& stdout_fd, int& stderr_fd, StderrRelay& relay) {
  std::string out;
  std::string chunk;
  while (stdout_fd >= 0 || stderr_fd >= 0) {
    // poll ignores a negative descriptor, so a pipe already closed to -1 stays in the array
    // without waking the loop.
    std::array<pollfd, 2> watched = {pollfd{stdout_fd, POLLIN, 0}, pollfd{stderr_fd, POLLIN, 0}};
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    // Hang-up and error events also set revents, and the read then reports the end or the error.
    if (watched[0].revents != 0) {
      auto more = read_some(stdout_fd, out);
      if (!more) return std::unexpected(more.error());
      if (!*more) close_fd(stdout_fd);
    }
    if (watched[1].revents != 0) {
      chunk.clear();
      auto more = read_some(stderr_fd, chunk);
      if (!more) return std::unexpected(more.error());
      // The chunk is relayed before its descriptor is closed, so the final bytes before end of
      // file still reach the relay.
      relay.feed(chunk);
      if (!*more) close_fd(stderr_fd);
    }
  }
  relay.finish();
  return out;
}

}  // namespace

std::expected<std::string, std::string> collect_child_output(int& stdout_fd, int& stderr_fd, StderrRelay& relay) {
  struct Closer {
    int& out;
    int& err;
    ~Closer() {
      close_fd(out);
      close_fd(err);
    }
  } closer{stdout_fd, stderr_fd};
  return read_both(stdout_fd, stderr_fd, relay);
}

}  // namespace vlk::mcp
