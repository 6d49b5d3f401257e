// A small progress renderer on stderr: bars for counted work and a spinner
// for a single wait.
//
// Bars and spinners are drawn only in the live status mode; in every other
// mode the handle is hidden: it has no length, draws nothing and ignores
// every update. A handle is cheap to copy; copies share one bar, which any
// thread may advance (the renderer serialises updates and drawing). Redraws
// are throttled. Finishing sets the position to the length; clearing
// removes the line from the terminal. A bar whose last handle goes away
// unfinished is cleared.
//
// Bar layout: "  {msg} [{30 cells}] {pos}/{len} {elapsed}", the cells filled
// with "█▓░" ("#=-" under --plain: done, partly done, open) and drawn blue
// when stderr is coloured. Spinner layout: "  {frame} {msg} {elapsed}",
// ticking every 90 ms on a thread of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vlk {

namespace progress_detail {
struct State;
}

class ProgressBar {
 public:
  ProgressBar() = default;  // hidden

  bool is_hidden() const { return state_ == nullptr; }
  std::optional<std::uint64_t> length() const;  // absent when hidden
  std::uint64_t position() const;               // 0 when hidden
  std::string message() const;                  // "" when hidden

  void inc(std::uint64_t delta = 1) const;
  void set_position(std::uint64_t position) const;
  void set_length(std::uint64_t length) const;
  void set_message(std::string message) const;

  // Position to length; the final frame stays on its line.
  void finish() const;
  // Position to length; the line is removed.
  void finish_and_clear() const;

 private:
  friend ProgressBar new_progress_bar(std::uint64_t length, std::string message);
  friend ProgressBar new_spinner(std::string message);
  explicit ProgressBar(std::shared_ptr<progress_detail::State> state) : state_(std::move(state)) {}

  std::shared_ptr<progress_detail::State> state_;
};

ProgressBar new_progress_bar(std::uint64_t length, std::string message);
ProgressBar new_spinner(std::string message);

inline constexpr unsigned PROGRESS_BAR_CELLS = 30;

// What one frame shows; the drawing functions below are pure.
struct BarFrame {
  std::string_view message;
  std::uint64_t position = 0;
  std::uint64_t length = 0;
  std::chrono::milliseconds elapsed{0};
  bool unicode = true;
  bool color = false;
};

// The cells between the brackets: done, at most one partly done, open.
std::string render_bar_cells(std::uint64_t position, std::uint64_t length, unsigned cells, bool unicode);
std::string render_bar_line(const BarFrame& frame);

struct SpinnerFrame {
  std::string_view message;
  std::size_t tick = 0;  // frames shown so far
  bool finished = false;
  std::chrono::milliseconds elapsed{0};
  bool unicode = true;
  bool color = false;
};
std::string render_spinner_line(const SpinnerFrame& frame);

// "7s", "2m 05s", "1h 02m".
std::string format_elapsed(std::chrono::milliseconds elapsed);

}  // namespace vlk
