/*
 * Checks the status line functions. status_stage, status_ok, warn and status_warning write a glyph
 * and a message to stderr. The stderr colour setting decides whether they are styled, Json mode
 * turns each call into one JSON event line, and Quiet mode prints nothing. OutputSettingsScope
 * sets the mode, glyph set and colour flag, and the fixture clears the colour variables first.
 */
#include <gtest/gtest.h>

#include "output/status.hpp"
#include "support/output_capture.hpp"

namespace vlk {
namespace {

using output_testing::EnvScope;
using output_testing::OutputCapture;
using output_testing::OutputSettingsScope;

// Prints one line of each kind.
void print_all_kinds() {
  status_stage("searching 3 sources");
  status_ok("done");
  warn("slow");
  status_warning("also slow");
}

class StatusLines : public ::testing::Test {
 protected:
  StatusLines() { output_testing::clear_color_environment(env_); }
  EnvScope env_;
};

TEST_F(StatusLines, QuietPrintsNothing) {
  OutputSettingsScope settings(StatusMode::Quiet);
  OutputCapture capture(StdStream::Stderr);
  print_all_kinds();
  // emit_event is silenced by Quiet mode as well.
  emit_event("note", "", "", "a note");
  EXPECT_EQ(capture.text(), "");
}

// Stage lines start at column zero, while ok and warning lines are indented by two spaces. warn
// and status_warning give the same line, and Live mode prints these lines just as Plain does.
TEST_F(StatusLines, PlainAndLiveModesPrintGlyphIndentAndMessage) {
  for (const StatusMode mode : {StatusMode::Plain, StatusMode::Live}) {
    OutputSettingsScope settings(mode, /*unicode=*/true);
    OutputCapture capture(StdStream::Stderr);
    print_all_kinds();
    EXPECT_EQ(capture.text(),
              "\u25B8 searching 3 sources\n"
              "  \u2713 done\n"
              "  \u26A0 slow\n"
              "  \u26A0 also slow\n");
  }
}

// With unicode off, each glyph is replaced by a one-character ASCII twin.
TEST_F(StatusLines, PlainFlagUsesTheAsciiTwins) {
  OutputSettingsScope settings(StatusMode::Plain, /*unicode=*/false);
  OutputCapture capture(StdStream::Stderr);
  print_all_kinds();
  EXPECT_EQ(capture.text(), "> searching 3 sources\n  + done\n  ! slow\n  ! also slow\n");
}

// Lines after a break are not indented again, so the caller supplies any indentation.
TEST_F(StatusLines, MessageIsWrittenUnchangedLineBreaksIncluded) {
  OutputSettingsScope settings(StatusMode::Plain, /*unicode=*/false);
  OutputCapture capture(StdStream::Stderr);
  warn("first\n  second");
  EXPECT_EQ(capture.text(), "  ! first\n  second\n");
}

// Only the glyph is styled, and the message follows the reset.
TEST_F(StatusLines, StyledGlyphsOnAColouredTerminal) {
  env_.set("TERM", "xterm-256color");
  OutputSettingsScope settings(StatusMode::Plain, /*unicode=*/true, /*stderr_color=*/true);
  OutputCapture capture(StdStream::Stderr, /*terminal=*/true);
  print_all_kinds();
  EXPECT_EQ(capture.text(),
            "\x1b[1m\x1b[34m\u25B8\x1b[0m searching 3 sources\n"
            "  \x1b[1m\x1b[32m\u2713\x1b[0m done\n"
            "  \x1b[33m\u26A0\x1b[0m slow\n"
            "  \x1b[33m\u26A0\x1b[0m also slow\n");
}

// STDERR_COLOR alone decides, whatever the stream is and whatever the
// environment says: it already holds the --color choice.
TEST_F(StatusLines, StderrColorAloneDecidesTheStyle) {
  const std::string styled = "\x1b[1m\x1b[34m\u25B8\x1b[0m stage\n"
                             "  \x1b[1m\x1b[32m\u2713\x1b[0m done\n"
                             "  \x1b[33m\u26A0\x1b[0m slow\n";
  const std::string bare = "\u25B8 stage\n  \u2713 done\n  \u26A0 slow\n";
  const struct {
    const char* name;
    bool stderr_color, terminal;
    const char* no_color;
    const char* term;
    const std::string& expected;
  } cases[] = {
      {"colour on, in a pipe", true, false, nullptr, nullptr, styled},
      {"colour on, NO_COLOR set", true, false, "1", nullptr, styled},
      {"colour on, dumb terminal", true, true, nullptr, "dumb", styled},
      {"colour off, colour terminal", false, true, nullptr, "xterm-256color", bare},
  };
  // NO_COLOR and TERM are set only when the row gives them, so otherwise they stay cleared from
  // the fixture.
  for (const auto& c : cases) {
    EnvScope env;
    if (c.no_color) env.set("NO_COLOR", c.no_color);
    if (c.term) env.set("TERM", c.term);
    OutputSettingsScope settings(StatusMode::Plain, /*unicode=*/true, c.stderr_color);
    OutputCapture capture(StdStream::Stderr, c.terminal);
    status_stage("stage");
    status_ok("done");
    warn("slow");
    EXPECT_EQ(capture.text(), c.expected) << c.name;
  }
}

// Each call gives one compact line with sorted keys, and status_warning also gives the warning
// event. The second and third arguments of emit_event leave no trace in the event, and JSON
// escaping handles the quote and the line break.
TEST_F(StatusLines, JsonModeWritesOneCompactEventLinePerCall) {
  env_.set("CLICOLOR_FORCE", "1");  // colour plays no part in event lines
  OutputSettingsScope settings(StatusMode::Json, /*unicode=*/true, /*stderr_color=*/true);
  OutputCapture capture(StdStream::Stderr, /*terminal=*/true);
  print_all_kinds();
  status_ok("x");
  emit_event("note", "  ", "*", "quote \" and\nbreak");
  EXPECT_EQ(capture.text(),
            "{\"event\":\"stage\",\"message\":\"searching 3 sources\",\"schema\":\"velkaris-events/1\"}\n"
            "{\"event\":\"ok\",\"message\":\"done\",\"schema\":\"velkaris-events/1\"}\n"
            "{\"event\":\"warning\",\"message\":\"slow\",\"schema\":\"velkaris-events/1\"}\n"
            "{\"event\":\"warning\",\"message\":\"also slow\",\"schema\":\"velkaris-events/1\"}\n"
            "{\"event\":\"ok\",\"message\":\"x\",\"schema\":\"velkaris-events/1\"}\n"
            "{\"event\":\"note\",\"message\":\"quote \\\" and\\nbreak\",\"schema\":\"velkaris-events/1\"}\n");
}

// An invalid UTF-8 byte is replaced, so the event is still written as one valid UTF-8 line.
TEST_F(StatusLines, EventLineSurvivesInvalidUtf8) {
  OutputSettingsScope settings(StatusMode::Json);
  OutputCapture capture(StdStream::Stderr);
  warn(std::string("bad \xff byte"));
  EXPECT_EQ(capture.text(), "{\"event\":\"warning\",\"message\":\"bad \xef\xbf\xbd byte\",\"schema\":\"velkaris-events/1\"}\n");
}

// glyph_text follows whichever settings scope is active when it is called, so the same Glyph
// constant gives the ASCII twin or the unicode form.
TEST_F(StatusLines, GlyphPairsFollowTheUnicodeSetting) {
  const std::pair<Glyph, const char*> glyphs[] = {
      {STAGE_GLYPH, ">"}, {OK_GLYPH, "+"}, {WARNING_GLYPH, "!"}, {BULLET_GLYPH, "*"}};
  {
    OutputSettingsScope settings(StatusMode::Plain, /*unicode=*/false);
    for (const auto& [glyph, ascii] : glyphs) EXPECT_STREQ(glyph_text(glyph), ascii);
  }
  OutputSettingsScope settings(StatusMode::Plain, /*unicode=*/true);
  EXPECT_STREQ(glyph_text(BULLET_GLYPH), "\u25C6");
  EXPECT_STREQ(glyph_text(STAGE_GLYPH), "\u25B8");
}

}  // namespace
}  // namespace vlk
