/*
 * Tests the progress display. Pure functions render bar cells, a bar line, elapsed time and
 * spinner frames. ProgressBar handles made by new_progress_bar or new_spinner draw those lines on
 * stderr only in Live status mode. Each frame is a carriage return, the line and an erase-to-end
 * code, and drawn_lines recovers the lines from captured output, so tests check the first and last
 * frames without fixing how many were drawn. OutputSettingsScope sets the mode, glyph set and
 * stderr colour for one test.
 */
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lib/unicode.hpp"
#include "output/color.hpp"
#include "output/progress.hpp"
#include "support/output_capture.hpp"

namespace vlk {
namespace {

using namespace std::chrono_literals;
using output_testing::OutputCapture;
using output_testing::OutputSettingsScope;

std::string repeat(const char* cell, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += cell;
  return out;
}

// The frames drawn, each "\r<line>\x1b[K", as their lines; the clearing
// "\r\x1b[K" is not a frame.
std::vector<std::string> drawn_lines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while ((pos = output.find('\r', pos)) != std::string::npos) {
    const std::size_t end = output.find("\x1b[K", pos);
    // A carriage return with no later erase code ends the scan, so a frame written only in part is
    // not counted.
    if (end == std::string::npos) break;
    if (end > pos + 1) lines.push_back(output.substr(pos + 1, end - pos - 1));
    pos = end;
  }
  return lines;
}

// Cells are filled by done/total scaled to the width. 1 of 4 over 30 gives 7.5, so 7 full cells,
// one partial cell and 22 open cells. A position past the total, or a zero total, shows a full
// bar, and UINT64_MAX - 1 of UINT64_MAX leaves the last cell partial. The unicode flag swaps the
// three cell kinds for block characters.
TEST(BarCells, FillDonePartlyDoneAndOpenCells) {
  EXPECT_EQ(render_bar_cells(0, 10, 30, false), repeat("-", 30));
  EXPECT_EQ(render_bar_cells(5, 10, 30, false), repeat("#", 15) + repeat("-", 15));
  EXPECT_EQ(render_bar_cells(1, 4, 30, false), repeat("#", 7) + "=" + repeat("-", 22));
  EXPECT_EQ(render_bar_cells(10, 10, 30, false), repeat("#", 30));
  EXPECT_EQ(render_bar_cells(12, 10, 30, false), repeat("#", 30));
  EXPECT_EQ(render_bar_cells(0, 0, 30, false), repeat("#", 30));
  EXPECT_EQ(render_bar_cells(1, 4, 30, true), repeat("\u2588", 7) + "\u2593" + repeat("\u2591", 22));
  EXPECT_EQ(render_bar_cells(UINT64_MAX - 1, UINT64_MAX, 30, false), repeat("#", 29) + "=");
}

// The line is two spaces, the message, the bracketed cells, done/total and the elapsed time.
// Colour wraps only the cells.
TEST(BarLine, LayoutWithAndWithoutColour) {
  BarFrame frame{"sources", 5, 10, 3s, false, false};
  EXPECT_EQ(render_bar_line(frame), "  sources [" + repeat("#", 15) + repeat("-", 15) + "] 5/10 3s");
  frame.color = true;
  EXPECT_EQ(render_bar_line(frame),
            "  sources [\x1b[34m" + repeat("#", 15) + repeat("-", 15) + "\x1b[0m] 5/10 3s");
}

// Time is cut down to whole seconds. From one minute it shows minutes with two-digit seconds, and
// from one hour it shows hours with two-digit minutes and drops the seconds.
TEST(BarLine, ElapsedInShortForm) {
  EXPECT_EQ(format_elapsed(999ms), "0s");
  EXPECT_EQ(format_elapsed(59s), "59s");
  EXPECT_EQ(format_elapsed(125s), "2m 05s");
  EXPECT_EQ(format_elapsed(3h + 2min + 9s), "3h 02m");
}

// The ASCII frames cycle through three glyphs, so tick 3 shows the same frame as tick 0. Finished
// shows the fourth glyph whatever the tick. With unicode and colour on, only the glyph is
// coloured.
TEST(SpinnerLine, CyclesAllButTheLastFrameWhichMeansFinished) {
  SpinnerFrame frame{"inspecting", 0, false, 1s, false, false};
  EXPECT_EQ(render_spinner_line(frame), "  | inspecting 1s");
  frame.tick = 2;
  EXPECT_EQ(render_spinner_line(frame), "  - inspecting 1s");
  frame.tick = 3;
  EXPECT_EQ(render_spinner_line(frame), "  | inspecting 1s");
  frame.finished = true;
  EXPECT_EQ(render_spinner_line(frame), "  \\ inspecting 1s");
  frame = SpinnerFrame{"x", 9, false, 0s, true, true};
  EXPECT_EQ(render_spinner_line(frame), "  \x1b[34m\u280B\x1b[0m x 0s");
  frame.finished = true;
  EXPECT_EQ(render_spinner_line(frame), "  \x1b[34m\u280F\x1b[0m x 0s");
}

// In Quiet, Plain and Json modes the handles are hidden. length is empty, the calls leave the
// position at 0, and nothing reaches stderr even on a terminal. A default-constructed handle is
// hidden too.
TEST(ProgressBar, HiddenOutsideTheLiveModeWhateverTheCallersDo) {
  for (const StatusMode mode : {StatusMode::Quiet, StatusMode::Plain, StatusMode::Json}) {
    OutputSettingsScope settings(mode);
    OutputCapture capture(StdStream::Stderr, /*terminal=*/true);
    const ProgressBar bar = new_progress_bar(5, "sources");
    EXPECT_TRUE(bar.is_hidden());
    EXPECT_EQ(bar.length(), std::nullopt);
    bar.inc();
    bar.set_message("other");
    bar.finish();
    bar.finish_and_clear();
    EXPECT_EQ(bar.position(), 0u);
    const ProgressBar spinner = new_spinner("inspecting");
    EXPECT_TRUE(spinner.is_hidden());
    spinner.finish_and_clear();
    EXPECT_EQ(capture.text(), "");
  }
  EXPECT_TRUE(ProgressBar{}.is_hidden());
}

// In Live mode the first frame shows 0 of 4 and the last shows 4 of 4. finish_and_clear ends with
// a bare clearing sequence that wipes the line.
TEST(ProgressBar, LiveBarDrawsOnStderrAndClearsOnFinish) {
  OutputSettingsScope settings(StatusMode::Live, /*unicode=*/false, /*stderr_color=*/false);
  OutputCapture capture(StdStream::Stderr, /*terminal=*/true);
  {
    const ProgressBar bar = new_progress_bar(4, "sources");
    EXPECT_FALSE(bar.is_hidden());
    EXPECT_EQ(bar.length(), 4u);
    for (int i = 0; i < 4; ++i) bar.inc();
    EXPECT_EQ(bar.position(), 4u);
    bar.finish_and_clear();
  }
  const std::string out = capture.text();
  const auto lines = drawn_lines(out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "  sources [" + repeat("-", 30) + "] 0/4 0s");
  EXPECT_EQ(lines.back(), "  sources [" + repeat("#", 30) + "] 4/4 0s");
  EXPECT_TRUE(out.ends_with("\r\x1b[K")) << out;
}

// finish fills the bar to its length and draws the final frame, then ends the line with a newline
// instead of clearing it. A later inc does not move the position.
TEST(ProgressBar, FinishKeepsTheFinalFrameOnItsLine) {
  OutputSettingsScope settings(StatusMode::Live, /*unicode=*/true, /*stderr_color=*/true);
  OutputCapture capture(StdStream::Stderr, /*terminal=*/true);
  const ProgressBar bar = new_progress_bar(3, "catalogs");
  bar.finish();
  bar.inc();  // ignored once finished
  EXPECT_EQ(bar.position(), 3u);
  const std::string out = capture.text();
  EXPECT_TRUE(out.ends_with("  catalogs [\x1b[34m" + repeat("\u2588", 30) + "\x1b[0m] 3/3 0s\x1b[K\n")) << out;
}

// A Live bar that goes out of scope unfinished clears its line instead of leaving a stale frame
// behind.
TEST(ProgressBar, DroppedUnfinishedBarIsCleared) {
  OutputSettingsScope settings(StatusMode::Live, false);
  OutputCapture capture(StdStream::Stderr, /*terminal=*/true);
  { const ProgressBar bar = new_progress_bar(3, "sources"); }
  EXPECT_TRUE(capture.text().ends_with("\r\x1b[K"));
}

// Copies of a handle advance one shared bar. Eight threads add 1000 each, so the total must be
// exactly 8000. Every drawn line must still begin with the bar's own prefix, so no two frames may
// run into each other.
TEST(ProgressBar, ManyThreadsAdvanceOneSharedBar) {
  OutputSettingsScope settings(StatusMode::Live, false);
  OutputCapture capture(StdStream::Stderr, /*terminal=*/true);
  const ProgressBar bar = new_progress_bar(8000, "requests");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([handle = bar] {
      for (int i = 0; i < 1000; ++i) handle.inc();
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(bar.position(), 8000u);
  bar.finish_and_clear();
  for (const std::string& line : drawn_lines(capture.text()))
    EXPECT_TRUE(line.starts_with("  requests [")) << line;
}

// With the faked window 60 wide, a 100-character message must be shortened. Every drawn line, with
// escapes removed and counted in characters rather than bytes, must fit within 60.
TEST(ProgressBar, LongMessageIsShortenedToTheTerminalWidth) {
  OutputSettingsScope settings(StatusMode::Live, /*unicode=*/true, /*stderr_color=*/true);
  OutputCapture capture(StdStream::Stderr, /*terminal=*/true);
  stream_test_hooks::fake_window(StdStream::Stderr, WindowSize{24, 60});
  const ProgressBar bar = new_progress_bar(2, std::string(100, 'm'));
  bar.inc(2);
  bar.finish_and_clear();
  for (const std::string& line : drawn_lines(capture.text()))
    EXPECT_LE(count_chars(strip_escapes(line)), 60u) << line;
}

TEST(Spinner, TicksOnItsOwnThreadUntilFinished) {
  OutputSettingsScope settings(StatusMode::Live, /*unicode=*/false);
  OutputCapture capture(StdStream::Stderr, /*terminal=*/true);
  // The spinner draws from a thread of its own, so the loop below polls up to 500 times at 10 ms
  // for a second frame.
  const ProgressBar spinner = new_spinner("inspecting");
  // Wait for the ticker to draw a second frame (bounded, in case of a slow machine).
  for (int i = 0; i < 500 && drawn_lines(capture.text()).size() < 2; ++i) std::this_thread::sleep_for(10ms);
  // finish draws the finished glyph on a line ending in a newline and must stop the ticker; the
  // 200 ms wait below checks that.
  spinner.finish();
  const std::string out = capture.text();
  const auto lines = drawn_lines(out);
  ASSERT_GE(lines.size(), 3u) << out;
  EXPECT_TRUE(lines[0].starts_with("  | inspecting ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("  / inspecting ")) << lines[1];
  EXPECT_TRUE(lines.back().starts_with("  \\ inspecting ")) << lines.back();
  EXPECT_TRUE(out.ends_with("\x1b[K\n"));
  // Nothing more is drawn once finished.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(capture.text(), out);
}

}  // namespace
}  // namespace vlk
