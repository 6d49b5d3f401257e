/*
 * Checks the terminal styling layer. Style values render an escape prefix and a reset around text.
 * auto_color and color_rules decide colour from environment variables and from whether the stream
 * is a terminal. strip_escapes removes whole escape sequences but keeps every other byte, and
 * color_writer keeps or strips styles according to a ColorChoice. EnvScope and OutputCapture set
 * variables and redirect a stream inside a scope, so each case sees only the values it sets.
 */
#include <gtest/gtest.h>

#include "output/color.hpp"
#include "output/style.hpp"
#include "support/output_capture.hpp"

namespace vlk {
namespace {

using output_testing::EnvScope;
using output_testing::OutputCapture;

// A style with an effect writes the effect code before the colour code, and paint ends with the
// reset. The bright colours use codes in the nineties, so BrightBlack renders 90 and BrightWhite
// 97, while plain White renders 37.
TEST(Style, WritesEffectsThenColourThenReset) {
  EXPECT_EQ(STAGE_STYLE.paint(">"), "\x1b[1m\x1b[34m>\x1b[0m");
  EXPECT_EQ(WARNING_STYLE.paint("!"), "\x1b[33m!\x1b[0m");
  EXPECT_EQ(ERROR_STYLE.paint("Error:"), "\x1b[1m\x1b[31mError:\x1b[0m");
  EXPECT_EQ(Style{}.fg(Color::BrightBlack).render(), "\x1b[90m");
  EXPECT_EQ(Style{}.fg(Color::BrightWhite).render(), "\x1b[97m");
  EXPECT_EQ(Style{}.fg(Color::White).render(), "\x1b[37m");
}

// A style with no effect and no colour adds no bytes at all, so painted text equals the input. A
// style that is set, such as OK_STYLE, does write its reset.
TEST(Style, PlainStyleWritesNothingNotEvenTheReset) {
  EXPECT_TRUE(Style{}.is_plain());
  EXPECT_EQ(Style{}.paint("text"), "text");
  EXPECT_EQ(Style{}.render(), "");
  EXPECT_EQ(Style{}.render_reset(), "");
  EXPECT_EQ(OK_STYLE.render_reset(), "\x1b[0m");
}

// One row of the colour decision table. Each optional holds a variable's value, and nullopt means
// the variable is removed rather than set to an empty string. terminal says whether the captured
// stream poses as a terminal.
struct ColorCase {
  const char* name;
  std::optional<std::string> no_color, clicolor_force, clicolor, term, ci;
  bool terminal;
  bool expected;
};

// The rows fix the precedence. A non-empty NO_COLOR wins over everything. A non-empty
// CLICOLOR_FORCE then turns colour on even in a pipe. Without a terminal there is no colour. On a
// terminal, a TERM other than dumb gives colour, and so does a set CI or CLICOLOR=1 over a dumb
// TERM, while CLICOLOR=0 turns it off. Empty NO_COLOR and empty CLICOLOR_FORCE act as unset, but
// an empty CI still counts.
TEST(AutoColor, FollowsTheRulesInOrder) {
  const std::nullopt_t unset = std::nullopt;
  const ColorCase cases[] = {
      {"nothing set, terminal", unset, unset, unset, unset, unset, true, false},
      {"TERM on a terminal", unset, unset, unset, "xterm-256color", unset, true, true},
      {"TERM in a pipe", unset, unset, unset, "xterm-256color", unset, false, false},
      {"NO_COLOR beats CLICOLOR_FORCE", "1", "1", unset, "xterm", unset, true, false},
      {"empty NO_COLOR counts as unset", "", unset, unset, "xterm", unset, true, true},
      {"CLICOLOR_FORCE in a pipe", unset, "1", unset, unset, unset, false, true},
      {"CLICOLOR_FORCE beats CLICOLOR=0", unset, "1", "0", unset, unset, false, true},
      {"empty CLICOLOR_FORCE counts as unset", unset, "", unset, unset, unset, false, false},
      {"CLICOLOR=0 on a colour terminal", unset, unset, "0", "xterm", unset, true, false},
      {"dumb terminal", unset, unset, unset, "dumb", unset, true, false},
      {"dumb terminal with CLICOLOR", unset, unset, "1", "dumb", unset, true, true},
      {"dumb terminal with empty CI", unset, unset, unset, "dumb", "", true, true},
      {"CI alone on a terminal", unset, unset, unset, unset, "true", true, true},
      {"CI in a pipe", unset, unset, unset, unset, "true", false, false},
      {"CLICOLOR=1 in a pipe", unset, unset, "1", "xterm", unset, false, false},
  };
  // The EnvScope and the capture are built inside the loop body, so both end with their row and no
  // variable carries over to the next one.
  for (const ColorCase& c : cases) {
    EnvScope env;
    env.set("NO_COLOR", c.no_color).set("CLICOLOR_FORCE", c.clicolor_force).set("CLICOLOR", c.clicolor);
    env.set("TERM", c.term).set("CI", c.ci);
    OutputCapture capture(StdStream::Stderr, c.terminal);
    // auto_color asks whether the real stream is a terminal, which the capture fakes, while
    // color_rules takes that flag directly. Both must match the expected value.
    EXPECT_EQ(auto_color(StdStream::Stderr), c.expected) << c.name;
    EXPECT_EQ(color_rules(c.terminal), c.expected) << c.name;
  }
}

// Each case strips a different kind of sequence: a CSI with parameters, an OSC ended by the string
// terminator or by BEL, DCS, APC, PM and SOS strings, a charset designation and a two-byte escape.
// A CAN byte aborts a CSI and is dropped with it. A newline inside a CSI is kept while the rest of
// that sequence is still removed. Tabs, line breaks and multibyte UTF-8 text pass through
// unchanged.
TEST(StripEscapes, RemovesWholeSequencesAndKeepsEveryOtherByte) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"\x1b[1m\x1b[34m\xe2\x96\xb8\x1b[0m stage", "\xe2\x96\xb8 stage"},
      {"a\x1b[38;5;196mb\x1b[0mc", "abc"},
      {"\x1b]8;;https://x.org\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"\x1b]0;title\x07" "after", "after"},
      {"\x1bPq#0;2;0;0;0\x1b\\dcs", "dcs"},
      {"\x1b_apc\x1b\\\x1b^pm\x1b\\\x1bXsos\x07" "ok", "ok"},
      {"\x1b(Bcharset", "charset"},
      {"\x1b" "7saved", "saved"},
      {"cancel\x1b[31\x18" "ed", "canceled"},
      {"line\x1b[\n2m", "line\n"},
      {"tab\tnl\nff\fcr\r.", "tab\tnl\nff\fcr\r."},
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"},
      {"nbsp\xc2\xa0ok", "nbsp\xc2\xa0ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_escapes(c.input), c.expected) << c.input;
}

// A lone control character is text: it stays, and so does all that follows.
TEST(StripEscapes, LoneControlCharactersKeepTheTextAfterThem) {
  // 0x7F and the C1 codes 0x80 to 0x9F must not start a sequence, so the OSC-like and
  // terminator-like text after them stays. The same text wrapped in a real style must come back
  // with only the style removed.
  for (unsigned code = 0x7F; code <= 0x9F; ++code) {
    std::string control;
    // 0x7F is a single byte, while each C1 code point is written in UTF-8 with the 0xC2 lead byte.
    if (code == 0x7F) control = "\x7f";
    else control = {'\xC2', static_cast<char>(code)};
    const std::string text = "dir/x" + control + "y]8;;z\\ tail";
    EXPECT_EQ(strip_escapes(text), text) << std::hex << code;
    EXPECT_EQ(strip_escapes("\x1b[1m" + text + "\x1b[0m"), text) << std::hex << code;
  }
  // BEL, 0x01 and VT outside any sequence are kept as text as well.
  const std::string c0 = "bell\x07 nul\x01 vt\x0b";
  EXPECT_EQ(strip_escapes(c0), c0);
}

// A sequence that never ends is left byte for byte. When a new ESC interrupts a sequence, the
// bytes before the ESC stay and the new sequence is handled on its own. So in the last case the
// ESC Z pair is removed and the trailing BEL stays as text.
TEST(StripEscapes, AnUnfinishedSequenceStaysAsItWas) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"open\x1b]8;;never closed", "open\x1b]8;;never closed"},
      {"end\x1b", "end\x1b"},
      {"csi\x1b[31", "csi\x1b[31"},
      {"csi\x1b[31\xc3\xa9t\x1b[0m", "csi\x1b[31\xc3\xa9t"},
      {"cut\x1b[3\x1b[1mbold\x1b[0m", "cut\x1b[3bold"},
      {"osc\x1b]0;t\x1b[1mx", "osc\x1b]0;tx"},
      {"str\x1b]0;t\x1bZ" "after\x07", "str\x1b]0;t" "after\x07"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_escapes(c.input), c.expected) << c.input;
}

// With the colour variables cleared, Always keeps the escapes, Never strips them and Auto strips
// them into a pipe. Each write must report success.
TEST(ColorWriter, KeepsOrStripsByChoice) {
  EnvScope env;
  output_testing::clear_color_environment(env);
  const std::string styled = OK_STYLE.paint("+") + " done\n";
  {
    OutputCapture capture(StdStream::Stderr, /*terminal=*/false);
    ASSERT_TRUE(color_writer(StdStream::Stderr, ColorChoice::Always).write(styled));
    ASSERT_TRUE(color_writer(StdStream::Stderr, ColorChoice::Never).write(styled));
    ASSERT_TRUE(color_writer(StdStream::Stderr, ColorChoice::Auto).write(styled));
    EXPECT_EQ(capture.text(), styled + "+ done\n+ done\n");
  }
  {
    // On a terminal with TERM=xterm, Auto keeps the styling and Never still strips it.
    env.set("TERM", "xterm");
    OutputCapture capture(StdStream::Stdout, /*terminal=*/true);
    ASSERT_TRUE(color_writer(StdStream::Stdout, ColorChoice::Auto).write(styled));
    ASSERT_TRUE(color_writer(StdStream::Stdout, ColorChoice::Never).write(styled));
    EXPECT_EQ(capture.text(), styled + "+ done\n");
  }
}

}  // namespace
}  // namespace vlk
