/*
 * Keeps one shared, mutex-guarded State per live bar or spinner and turns its fields into frames
 * on stderr. Every copy of a ProgressBar points at the same State. Each public method takes the
 * mutex, changes a field and asks for a redraw, which is throttled unless a bar has reached its
 * length. A spinner also owns a ticker thread that advances its frame under the same mutex. The
 * render functions are pure and work from a frame snapshot, while the *_locked members expect the
 * caller to hold the mutex.
 */
#include "output/progress.hpp"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "lib/settings.hpp"
#include "lib/unicode.hpp"
#include "output/color.hpp"
#include "output/stream.hpp"
#include "output/style.hpp"

namespace vlk {
namespace {

// Index 0 is a done cell, 1 the single partly done cell and 2 an open cell; render_bar_cells picks
// them in that order.
constexpr const char* UNICODE_CELLS[3] = {"\u2588", "\u2593", "\u2591"};
constexpr const char* ASCII_CELLS[3] = {"#", "=", "-"};

// The last frame of each set is the finished state; the others cycle.
constexpr const char* UNICODE_SPINNER[] = {"\u280B", "\u2819", "\u2839", "\u2838", "\u283C",
                                           "\u2834", "\u2826", "\u2827", "\u2807", "\u280F"};
// There are four frames: the first three cycle while running, and the backslash is shown once
// finished, because render_spinner_line cycles over all but the last.
constexpr const char* ASCII_SPINNER[] = {"|", "/", "-", "\\"};

// This is the least gap between two throttled redraws, so a burst of inc calls inside 50 ms draws
// only once.
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(50);
// The ticker waits this long between spinner frames; a stop request cuts the wait short.
constexpr auto SPINNER_TICK = std::chrono::milliseconds(90);

}  // namespace

namespace progress_detail {

// The first three fields are set by new_state before the State is returned or the ticker starts,
// and started is set at construction; everything below mutex is touched only while mutex is held.
struct State {
  bool spinner = false;
  bool unicode = true;
  bool color = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

  std::mutex mutex;
  std::uint64_t position = 0;
  std::uint64_t length = 0;
  std::string message;
  std::size_t tick = 0;
  bool finished = false;
  // This is true while a frame without a trailing newline sits on the current line, so
  // clear_locked knows whether there is anything to erase.
  bool line_on_screen = false;
  // Every draw sets this, and the throttle in maybe_draw_locked measures from it.
  std::chrono::steady_clock::time_point last_draw{};

  // Spinner only.
  std::condition_variable ticker_wake;
  // This is guarded by mutex and checked by the wait predicate, so a notify that arrives before
  // the ticker starts waiting is not lost.
  bool ticker_stop = false;
  std::thread ticker;

  // Runs when the last handle goes away. The ticker thread, which captures this, is joined first;
  // then an unfinished line is erased rather than left half drawn.
  ~State() {
    stop_ticker();
    const std::lock_guard lock(mutex);
    if (!finished) clear_locked();
  }

  // Takes the message as a parameter so that fitted_line_locked can render a shortened one.
  // Elapsed time is measured from construction at each call.
  std::string line_locked(std::string_view shown_message) const {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (spinner) return render_spinner_line({shown_message, tick, finished, elapsed, unicode, color});
    return render_bar_line({shown_message, position, length, elapsed, unicode, color});
  }

  // The frame, with the message shortened when the line would not fit the
  // terminal (a wrapped line could not be redrawn in place).
  std::string fitted_line_locked() const {
    std::string line = line_locked(message);
    const auto size = window_size(StdStream::Stderr);
    if (!size) return line;
    // Escape sequences take no columns, so they are stripped before the characters are counted.
    const std::size_t visible = count_chars(strip_escapes(line));
    if (visible <= size->cols) return line;
    // For example, an 80-column terminal and a 95-character frame give an excess of 15, so a
    // 40-character message keeps its first 25 characters. A message no longer than the excess is
    // dropped entirely.
    const std::size_t excess = visible - size->cols;
    const std::size_t message_chars = count_chars(message);
    const std::size_t kept = message_chars > excess ? message_chars - excess : 0;
    // The cut is made at the byte offset of the kept character count rather than at a raw byte
    // count.
    return line_locked(std::string_view(message).substr(0, byte_offset_of_char(message, kept)));
  }

  // The carriage return puts the cursor back at column 0, and ESC [K erases whatever a longer
  // earlier frame left to the right. Write errors are ignored.
  void draw_locked() {
    (void)write_bytes(StdStream::Stderr, "\r" + fitted_line_locked() + "\x1b[K");
    line_on_screen = true;
    last_draw = std::chrono::steady_clock::now();
  }

  void maybe_draw_locked() {
    if (finished) return;
    // A bar at or past its length is drawn at once, whatever the throttle says, so the final count
    // is never lost to a skipped frame. The spinner test matters because a spinner's zero length
    // would otherwise count as complete on every update.
    const bool complete = !spinner && position >= length;
    if (complete || std::chrono::steady_clock::now() - last_draw >= REDRAW_INTERVAL) draw_locked();
  }

  void clear_locked() {
    if (line_on_screen) (void)write_bytes(StdStream::Stderr, "\r\x1b[K");
    line_on_screen = false;
  }

  // The finished flag makes repeat calls do nothing. Forcing position to length shows a full bar
  // even if fewer units were counted. Without clearing, the final frame ends with a newline, and
  // line_on_screen drops so that a later clear cannot erase it.
  void finish_locked(bool clear) {
    if (finished) return;
    position = length;
    finished = true;
    if (clear) {
      clear_locked();
    } else {
      draw_locked();
      (void)write_bytes(StdStream::Stderr, "\n");
      line_on_screen = false;
    }
  }

  // The thread holds the mutex except while waiting, so its redraws interleave with handle updates
  // but never overlap them. wait_for returns true only when the predicate holds, that is, when a
  // stop was requested.
  void start_ticker() {
    ticker = std::thread([this] {
      std::unique_lock lock(mutex);
      while (!ticker_stop) {
        if (ticker_wake.wait_for(lock, SPINNER_TICK, [this] { return ticker_stop; })) break;
        if (finished) break;
        ++tick;
        draw_locked();
      }
    });
  }

  // The thread is moved out under the lock and joined after the lock is released, since the ticker
  // needs the same mutex to wake and exit; joining while holding it would deadlock. A second call
  // finds an empty thread and returns at once.
  void stop_ticker() {
    std::thread running;
    {
      const std::lock_guard lock(mutex);
      ticker_stop = true;
      running = std::move(ticker);
    }
    ticker_wake.notify_all();
    if (running.joinable()) running.join();
  }
};

}  // namespace progress_detail

// Example: position 7, length 20 and 30 cells give scaled 210, done 10 and remainder 10, so there
// are 10 done cells, one partial cell and 19 open cells. A zero length, or a position at or past
// the length, fills every cell.
std::string render_bar_cells(std::uint64_t position, std::uint64_t length, unsigned cells, bool unicode) {
  const char* const* fill = unicode ? UNICODE_CELLS : ASCII_CELLS;
  std::uint64_t done = cells;
  bool partial = false;
  if (length > 0 && position < length) {
    // 128-bit so that huge lengths cannot overflow position * cells.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(position) * cells;
    done = static_cast<std::uint64_t>(scaled / length);
    partial = scaled % length != 0;
  }
  std::string out;
  for (std::uint64_t i = 0; i < cells; ++i) {
    if (i < done) out += fill[0];
    else if (i == done && partial) out += fill[1];
    else out += fill[2];
  }
  return out;
}

std::string render_bar_line(const BarFrame& frame) {
  std::string cells = render_bar_cells(frame.position, frame.length, PROGRESS_BAR_CELLS, frame.unicode);
  // Colour wraps only the cells, so the brackets, counts and elapsed time stay plain.
  if (frame.color) cells = PROGRESS_STYLE.paint(cells);
  return fmt::format("  {} [{}] {}/{} {}", frame.message, cells, frame.position, frame.length,
                     format_elapsed(frame.elapsed));
}

std::string render_spinner_line(const SpinnerFrame& frame) {
  const char* const* frames = frame.unicode ? UNICODE_SPINNER : ASCII_SPINNER;
  const std::size_t count = frame.unicode ? std::size(UNICODE_SPINNER) : std::size(ASCII_SPINNER);
  // The modulus leaves out the last frame, which is kept for the finished state. With the ten
  // Unicode frames, tick 12 shows frame 12 % 9 = 3.
  const char* shown = frame.finished ? frames[count - 1] : frames[frame.tick % (count - 1)];
  const std::string glyph = frame.color ? PROGRESS_STYLE.paint(shown) : std::string(shown);
  return fmt::format("  {} {} {}", glyph, frame.message, format_elapsed(frame.elapsed));
}

std::string format_elapsed(std::chrono::milliseconds elapsed) {
  // Negative durations clamp to zero and milliseconds are truncated. For example, 125000 ms is 125
  // s, which gives 2m 05s; 3720 s gives 1h 02m, and past an hour the seconds are dropped.
  const auto seconds = static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed.count()) / 1000);
  if (seconds < 60) return fmt::format("{}s", seconds);
  if (seconds < 3600) return fmt::format("{}m {:02}s", seconds / 60, seconds % 60);
  return fmt::format("{}h {:02}m", seconds / 3600, seconds % 3600 / 60);
}

namespace {

// A null result outside live mode makes the handle hidden. Settings are read once, so a bar keeps
// the unicode and colour choice it started with. The first frame is drawn before the handle is
// returned.
std::shared_ptr<progress_detail::State> new_state(bool spinner, std::uint64_t length, std::string message) {
  if (process_settings().status_mode != StatusMode::Live) return nullptr;
  auto state = std::make_shared<progress_detail::State>();
  state->spinner = spinner;
  state->unicode = process_settings().unicode;
  state->color = process_settings().stderr_color;
  state->length = length;
  state->message = std::move(message);
  const std::lock_guard lock(state->mutex);
  state->draw_locked();
  return state;
}

}  // namespace

ProgressBar new_progress_bar(std::uint64_t length, std::string message) {
  return ProgressBar(new_state(false, length, std::move(message)));
}

ProgressBar new_spinner(std::string message) {
  auto state = new_state(true, 0, std::move(message));
  // Only a live spinner gets a ticker thread, because a hidden handle has no State to tick.
  if (state) state->start_ticker();
  return ProgressBar(std::move(state));
}

std::optional<std::uint64_t> ProgressBar::length() const {
  if (!state_) return std::nullopt;
  const std::lock_guard lock(state_->mutex);
  return state_->length;
}

std::uint64_t ProgressBar::position() const {
  if (!state_) return 0;
  const std::lock_guard lock(state_->mutex);
  return state_->position;
}

std::string ProgressBar::message() const {
  if (!state_) return {};
  const std::lock_guard lock(state_->mutex);
  return state_->message;
}

// Updates after finishing are dropped, so the final frame stays as drawn. The position may pass
// the length, which renders as a full bar with counts such as 25/20.
void ProgressBar::inc(std::uint64_t delta) const {
  if (!state_) return;
  const std::lock_guard lock(state_->mutex);
  if (state_->finished) return;
  state_->position += delta;
  state_->maybe_draw_locked();
}

void ProgressBar::set_position(std::uint64_t position) const {
  if (!state_) return;
  const std::lock_guard lock(state_->mutex);
  if (state_->finished) return;
  state_->position = position;
  state_->maybe_draw_locked();
}

void ProgressBar::set_length(std::uint64_t length) const {
  if (!state_) return;
  const std::lock_guard lock(state_->mutex);
  if (state_->finished) return;
  state_->length = length;
  state_->maybe_draw_locked();
}

void ProgressBar::set_message(std::string message) const {
  if (!state_) return;
  const std::lock_guard lock(state_->mutex);
  if (state_->finished) return;
  state_->message = std::move(message);
  state_->maybe_draw_locked();
}

void ProgressBar::finish() const {
  if (!state_) return;
  // The ticker is stopped before this method takes the mutex, because stop_ticker locks it itself
  // and std::mutex is not recursive. Stopping it first also keeps the ticker from drawing after
  // the final frame.
  state_->stop_ticker();
  const std::lock_guard lock(state_->mutex);
  state_->finish_locked(false);
}

void ProgressBar::finish_and_clear() const {
  if (!state_) return;
  state_->stop_ticker();
  const std::lock_guard lock(state_->mutex);
  state_->finish_locked(true);
}

}  // namespace vlk
