/*
 * Checks terminal helpers against faked terminals and environment variables. terminal_width
 * prefers a numeric COLUMNS, but only while stdout is a terminal. Otherwise it takes the first
 * terminal that reports a nonzero width. wrap_text packs words greedily into a width counted in
 * code points. hyperlink uses the terminal link escape only when colour is on and stdout is a
 * terminal, and program_name_for picks the short name only for an exact "vlk" stem. Each fixture
 * clears the colour variables, and TerminalWidth resets every faked stream when it is destroyed.
 */
#include <gtest/gtest.h>

#include "output/terminal.hpp"
#include "support/output_capture.hpp"

namespace vlk {
namespace {

using output_testing::EnvScope;
using output_testing::OutputCapture;
using Lines = std::vector<std::string>;

class TerminalWidth : public ::testing::Test {
 protected:
  TerminalWidth() {
    output_testing::clear_color_environment(env_);
    stream_test_hooks::fake_terminal(StdStream::Stdout, true);
    stream_test_hooks::fake_terminal(StdStream::Stderr, false);
    stream_test_hooks::fake_terminal(StdStream::Stdin, false);
    // The second field is the column count: 120 is the width every rejected COLUMNS value falls
    // back to below.
    stream_test_hooks::fake_window(StdStream::Stdout, WindowSize{40, 120});
  }
  ~TerminalWidth() override { stream_test_hooks::reset(); }
  EnvScope env_;
};

// Only plain decimal digits with an optional leading plus are accepted, up to UINT64_MAX, and "0"
// gives 0. A minus sign, trailing or leading characters, an empty value, a non-digit byte, or
// UINT64_MAX plus one all fall back to the window's 120.
TEST_F(TerminalWidth, ColumnsVariableWinsWhenItIsANumber) {
  const struct {
    const char* columns;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"100", 100}, {"+100", 100}, {"0", 0}, {"18446744073709551615", UINT64_MAX},
      {"-1", 120}, {"100x", 120}, {"", 120}, {"+", 120}, {" 100", 120}, {"18446744073709551616", 120},
      {"\xff", 120},
  };
  for (const auto& c : cases) {
    env_.set("COLUMNS", std::string(c.columns));
    EXPECT_EQ(terminal_width(), c.expected) << c.columns;
  }
}

// A piped stdout gives no width at all, even with COLUMNS set and stderr on a terminal.
TEST_F(TerminalWidth, AbsentWhenStdoutIsPipedEvenWithColumns) {
  env_.set("COLUMNS", "100");
  stream_test_hooks::fake_terminal(StdStream::Stdout, false);
  stream_test_hooks::fake_terminal(StdStream::Stderr, true);
  stream_test_hooks::fake_window(StdStream::Stderr, WindowSize{40, 90});
  EXPECT_EQ(terminal_width(), std::nullopt);
}

// Stdout reports width 0, so it is skipped. Stderr is a terminal but reports no size, so stdin's
// 77 is used.
TEST_F(TerminalWidth, FallsBackToTheFirstTerminalReportingASize) {
  stream_test_hooks::fake_window(StdStream::Stdout, WindowSize{0, 0});
  stream_test_hooks::fake_terminal(StdStream::Stderr, true);
  stream_test_hooks::fake_window(StdStream::Stderr, std::nullopt);
  stream_test_hooks::fake_terminal(StdStream::Stdin, true);
  stream_test_hooks::fake_window(StdStream::Stdin, WindowSize{30, 77});
  EXPECT_EQ(terminal_width(), 77u);

  stream_test_hooks::fake_terminal(StdStream::Stdin, false);
  // With stdin no longer a terminal, only zero or absent sizes remain, so there is no width.
  EXPECT_EQ(terminal_width(), std::nullopt);
}

TEST(WrapText, BreaksAtWhiteSpaceWithinTheWidth) {
  // Words are packed while the line stays within the width, counting single spaces. A word longer
  // than the width keeps its own unbroken line. A width of 0 puts every word alone.
  EXPECT_EQ(wrap_text("a bb ccc", 4), (Lines{"a bb", "ccc"}));
  EXPECT_EQ(wrap_text("a bb ccc", 3), (Lines{"a", "bb", "ccc"}));
  EXPECT_EQ(wrap_text("abcdefghijkl", 5), (Lines{"abcdefghijkl"}));
  EXPECT_EQ(wrap_text("short abcdefghijkl x", 5), (Lines{"short", "abcdefghijkl", "x"}));
  EXPECT_EQ(wrap_text("a b c", 0), (Lines{"a", "b", "c"}));
  // Any run of white space, including newline, tab and a no-break space, collapses to one space,
  // and the ends are trimmed.
  EXPECT_EQ(wrap_text("  one\n\ttwo\u00a0three  ", 100), (Lines{"one two three"}));
}

TEST(WrapText, EmptyOrBlankTextGivesOneEmptyLine) {
  EXPECT_EQ(wrap_text("", 10), (Lines{""}));
  EXPECT_EQ(wrap_text("   ", 10), (Lines{""}));
}

TEST(WrapText, WithoutWidthTheTextComesBackUnchanged) {
  // Without a width there is no wrapping and no white-space cleanup: one line holds the text
  // exactly.
  EXPECT_EQ(wrap_text("  lead  doubled trail  ", std::nullopt), (Lines{"  lead  doubled trail  "}));
  EXPECT_EQ(wrap_text("a\nb", std::nullopt), (Lines{"a\nb"}));
}

TEST(WrapText, CountsCharactersNotBytes) {
  // "é" precomposed is one character, "e" + U+0301 two.
  EXPECT_EQ(wrap_text("\u00e9\u00e9 b", 4), (Lines{"\u00e9\u00e9 b"}));
  // "e" plus a combining accent counts as two, so the first word takes 4. Adding " b" would make
  // 6, more than 4, so "b" wraps. The precomposed form is 2+1+1 = 4 and fits. The CJK line is also
  // 4 by code points, whatever its display width.
  EXPECT_EQ(wrap_text("e\u0301e\u0301 b", 4), (Lines{"e\u0301e\u0301", "b"}));
  EXPECT_EQ(wrap_text("\u65e5\u672c \u8a9e", 4), (Lines{"\u65e5\u672c \u8a9e"}));
}

class Hyperlink : public ::testing::Test {
 protected:
  Hyperlink() { output_testing::clear_color_environment(env_); }
  EnvScope env_;
};

TEST_F(Hyperlink, EscapeFormOnlyOnAColouredTerminal) {
  const std::string url = "https://example.org/a";
  // The link escape wraps the URL as both target and visible text.
  const std::string linked = "\x1b]8;;" + url + "\x1b\\" + url + "\x1b]8;;\x1b\\";
  {
    OutputCapture stdout_terminal(StdStream::Stdout, /*terminal=*/true);
    EXPECT_EQ(hyperlink(ColorChoice::Always, url), linked);
    EXPECT_EQ(hyperlink(ColorChoice::Never, url), url);
    EXPECT_EQ(hyperlink(ColorChoice::Auto, url), url);  // no TERM: auto says no colour
    env_.set("TERM", "xterm");
    EXPECT_EQ(hyperlink(ColorChoice::Auto, url), linked);
    // A URL holding an escape byte is returned plain even when colour is forced.
    EXPECT_EQ(hyperlink(ColorChoice::Always, "https://x.org/\x1b\\evil"), "https://x.org/\x1b\\evil");
  }
  OutputCapture stdout_pipe(StdStream::Stdout, /*terminal=*/false);
  EXPECT_EQ(hyperlink(ColorChoice::Always, url), url);
  env_.set("CLICOLOR_FORCE", "1");
  // CLICOLOR_FORCE cannot bring the link form back while stdout is piped.
  EXPECT_EQ(hyperlink(ColorChoice::Auto, url), url);
}

// Only a final path component equal to "vlk", with an optional ".exe", gives the short name. The
// match is case-sensitive and exact, so a trailing slash, an empty string, a dot prefix or other
// bytes give the full name.
TEST(ProgramName, ShortNameOnlyForTheStemVlk) {
  const struct {
    const char* argv0;
    const char* expected;
  } cases[] = {
      {"/usr/local/bin/vlk", "vlk"}, {"vlk.exe", "vlk"}, {"vlk", "vlk"}, {"./bin/vlk", "vlk"},
      {"vlk-dev", "velkaris"}, {"Vlk", "velkaris"}, {"velkaris", "velkaris"}, {"vlk2", "velkaris"},
      {".vlk", "velkaris"}, {"", "velkaris"}, {"/usr/bin/", "velkaris"}, {"..", "velkaris"},
      {"/opt/vlk.d/velkaris", "velkaris"}, {"vlk\xff", "velkaris"},
  };
  for (const auto& c : cases) EXPECT_STREQ(program_name_for(c.argv0), c.expected) << c.argv0;
  EXPECT_STREQ(program_name_for(nullptr), "velkaris");

  // The setter stores the choice that program_name later returns, and a null argv0 resets it to
  // the full name.
  set_program_name_from_argv0("/usr/local/bin/vlk");
  EXPECT_STREQ(program_name(), "vlk");
  set_program_name_from_argv0(nullptr);
  EXPECT_STREQ(program_name(), "velkaris");
}

}  // namespace
}  // namespace vlk
