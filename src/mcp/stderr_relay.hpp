// The child's stderr as it arrives: each line is copied to the server's
// stderr (without its trailing white space, colour removed unless stderr
// takes colour), the last error event that reads as a failure is kept, and
// so are the last few lines that are not event lines. Event lines never
// count as plain lines.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "output/error_report.hpp"

namespace vlk::mcp {

inline constexpr std::size_t STDERR_TAIL_LINES = 5;

class StderrRelay {
 public:
  using LineSink = std::function<void(std::string_view line_with_feed)>;

  // The default sink writes to the server's stderr.
  StderrRelay();
  explicit StderrRelay(LineSink sink) : sink_(std::move(sink)) {}

  // Bytes as read; complete lines are handled at once.
  void feed(std::string_view bytes);
  // The end of the stream: a last line without a line feed is handled.
  void finish();

  const std::optional<Failure>& failure() const { return failure_; }
  const std::deque<std::string>& tail() const { return tail_; }

 private:
  void handle_line(std::string_view raw);

  LineSink sink_;
  std::string pending_;
  std::optional<Failure> failure_;
  std::deque<std::string> tail_;
};

// The failure an error event line carries, with the usage errors' hint
// turned into one that names the tool list; nothing for any other line.
// Sets `is_event` when the line is an event line of any kind.
std::optional<Failure> failure_of_event_line(std::string_view line, bool& is_event);

}  // namespace vlk::mcp
