/*
 * Checks the low-level output writer. The tests cover ordered and large writes, and a write to a
 * pipe whose reader has gone away, which is a broken-pipe error the caller can hand up. When the
 * quiet flag is set, the same write instead ends the process by SIGPIPE. A write the descriptor
 * refuses for any other reason is a plain error naming the stream. Two scoped helpers, a
 * redirected stdout pipe and a saved quiet flag, put back the global stream and flag state when
 * each test ends.
 */
#include <csignal>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lib/settings.hpp"
#include "output/json_print.hpp"
#include "output/stream.hpp"
#include "support/output_capture.hpp"

namespace vlk {
namespace {

using output_testing::OutputCapture;

// A pipe whose reading end is already closed, standing in for stdout.
class ClosedPipeStdout {
 public:
  // Closing the read end first means any write to the other end fails with EPIPE, or raises
  // SIGPIPE unless that signal is ignored.
  ClosedPipeStdout() {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    ::close(fds[0]);
    write_end_ = fds[1];
    stream_test_hooks::redirect(StdStream::Stdout, write_end_);
  }
  // The redirect is undone before the descriptor is closed, so the stream is never left pointing
  // at a closed or reused descriptor.
  ~ClosedPipeStdout() {
    stream_test_hooks::redirect(StdStream::Stdout, -1);
    ::close(write_end_);
  }

 private:
  int write_end_ = -1;
};

class QuietBrokenPipeScope {
 public:
  // Saves the global flag on entry and restores it on exit, so one test's setting never leaks into
  // the next.
  explicit QuietBrokenPipeScope(bool quiet) : saved_(QUIET_BROKEN_PIPE.load()) { QUIET_BROKEN_PIPE = quiet; }
  ~QuietBrokenPipeScope() { QUIET_BROKEN_PIPE = saved_; }

 private:
  bool saved_;
};

TEST(WriteBytes, WritesEverythingInOrder) {
  OutputCapture capture(StdStream::Stdout);
  const std::string big(200000, 'x');
  ASSERT_TRUE(write_bytes(StdStream::Stdout, "first\n"));
  ASSERT_TRUE(write_bytes(StdStream::Stdout, big));
  // An empty write must still report success.
  ASSERT_TRUE(write_bytes(StdStream::Stdout, ""));
  EXPECT_EQ(capture.text(), "first\n" + big);
}

TEST(WriteBytes, ClosedPipeIsABrokenPipeErrorWhenTheProcessMustSurvive) {
  // With SIGPIPE ignored, the failed write returns EPIPE instead of killing the test binary. The
  // old handler is restored after the scope closes, so the helpers are gone first.
  const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
  {
    QuietBrokenPipeScope scope(false);
    ClosedPipeStdout stdout_pipe;
    const Status written = write_bytes(StdStream::Stdout, "data\n");
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().has_broken_pipe());
    // The last link of the error chain carries the kind of I/O failure.
    EXPECT_EQ(written.error().links().back().io, IoKind::BrokenPipe);

    // print_json hands the same error up, where it means a quiet exit.
    const Status printed = print_json(ColorChoice::Never, nlohmann::json::object());
    ASSERT_FALSE(printed);
    EXPECT_TRUE(printed.error().has_broken_pipe());
  }
  std::signal(SIGPIPE, old_handler);
}

TEST(WriteBytes, OtherFailuresAreNotBrokenPipes) {
  // A descriptor open only for reading refuses writes with EBADF.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The read end of a fresh pipe stands in for stderr.
  stream_test_hooks::redirect(StdStream::Stderr, fds[0]);
  const Status written = write_bytes(StdStream::Stderr, "x");
  // The redirect is reset before either end is closed.
  stream_test_hooks::redirect(StdStream::Stderr, -1);
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().has_broken_pipe());
  EXPECT_EQ(written.error().links().back().io, IoKind::Other);
  EXPECT_NE(written.error().message().find("cannot write to stderr"), std::string::npos);
}

TEST(WriteBytesDeathTest, ClosedPipeEndsTheProcessBySigpipeWhenQuiet) {
  // The threadsafe style re-executes the binary for the death test, so the forked child starts
  // from a clean state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_IGN);  // as if handled: the write sees EPIPE
        QUIET_BROKEN_PIPE = true;
        ClosedPipeStdout stdout_pipe;
        (void)write_bytes(StdStream::Stdout, "data\n");
        std::_Exit(7);  // not reached
      },
      ::testing::KilledBySignal(SIGPIPE), "");
}

}  // namespace
}  // namespace vlk
