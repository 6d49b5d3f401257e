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
  emit_event("note", "", "", "a note");
  EXPECT_EQ(capture.text(), "");
}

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

TEST_F(StatusLines, PlainFlagUsesTheAsciiTwins) {
  OutputSettingsScope settings(StatusMode::Plain, /*unicode=*/false);
  OutputCapture capture(StdStream::Stderr);
  print_all_kinds();
  EXPECT_EQ(capture.text(), "> searching 3 sources\n  + done\n  ! slow\n  ! also slow\n");
}

TEST_F(StatusLines, MessageIsWrittenUnchangedLineBreaksIncluded) {
  OutputSettingsScope settings(StatusMode::Plain, /*unicode=*/false);
  OutputCapture capture(StdStream::Stderr);
  warn("first\n  second");
  EXPECT_EQ(capture.text(), "  ! first\n  second\n");
}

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

TEST_F(StatusLines, ColourAlwaysIntoAPipeLosesItsStylesWithoutClicolorForce) {
  env_.set("TERM", "xterm-256color");
  OutputSettingsScope settings(StatusMode::Plain, /*unicode=*/true, /*stderr_color=*/true);
  {
    OutputCapture capture(StdStream::Stderr, /*terminal=*/false);
    status_ok("done");
    EXPECT_EQ(capture.text(), "  \u2713 done\n");
  }
  env_.set("CLICOLOR_FORCE", "1");
  {
    OutputCapture capture(StdStream::Stderr, /*terminal=*/false);
    status_ok("done");
    EXPECT_EQ(capture.text(), "  \x1b[1m\x1b[32m\u2713\x1b[0m done\n");
  }
}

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

TEST_F(StatusLines, EventLineSurvivesInvalidUtf8) {
  OutputSettingsScope settings(StatusMode::Json);
  OutputCapture capture(StdStream::Stderr);
  warn(std::string("bad \xff byte"));
  EXPECT_EQ(capture.text(), "{\"event\":\"warning\",\"message\":\"bad \xef\xbf\xbd byte\",\"schema\":\"velkaris-events/1\"}\n");
}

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
