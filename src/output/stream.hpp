// The program's standard streams at the lowest level: whether one is a
// terminal, its window size, and writing bytes to stdout or stderr with full
// error handling. All output of the program goes through `write_bytes` (via
// the writers of color.hpp), never through stdio buffers. Each call holds the
// stream's own lock until its last byte is out, so a line written by one
// call never mixes with another thread's, however many writes it takes.
//
// A write that meets a closed pipe while QUIET_BROKEN_PIPE is set ends the
// process the way SIGPIPE's default action does, silently; otherwise it comes
// back as an Error whose link has IoKind::BrokenPipe, which the top level
// reports as a quiet exit. This works whether SIGPIPE is ignored or handled.
//
// Tests redirect a stream to another descriptor and fake terminal facts
// through `stream_test_hooks`; the program never touches those.
#pragma once

#include <optional>
#include <string_view>

#include "lib/error.hpp"

namespace vlk {

enum class StdStream : unsigned char { Stdin = 0, Stdout = 1, Stderr = 2 };

const char* stream_name(StdStream stream);  // "stdin", "stdout", "stderr"

struct WindowSize {
  unsigned rows = 0;
  unsigned cols = 0;
};

// The descriptor the stream currently writes to (0, 1, 2 unless redirected).
int stream_fd(StdStream stream);

bool is_terminal(StdStream stream);

// The window size of a terminal stream; absent when the stream is not a
// terminal or reports zero rows or columns.
std::optional<WindowSize> window_size(StdStream stream);

// Writes all bytes under the stream's lock, retrying after interrupts and
// partial writes. Errors:
// IoKind::BrokenPipe for a closed pipe (when the process survives it),
// IoKind::Other for anything else.
Status write_bytes(StdStream stream, std::string_view bytes);

namespace stream_test_hooks {
// Sends a stream's writes (and terminal queries) to `fd`; -1 restores it.
void redirect(StdStream stream, int fd);
// Overrides the terminal test of a stream; nullopt restores the real one.
void fake_terminal(StdStream stream, std::optional<bool> terminal);
// The window size reported while a stream is faked as a terminal.
void fake_window(StdStream stream, std::optional<WindowSize> size);
void reset();
}  // namespace stream_test_hooks

}  // namespace vlk
