/*
 * Tests the roff helpers and the generated man page. roff_line escapes backslashes before hyphens,
 * guards a line that starts with '.' or '\'' with \&, and joins lines with a space.
 * roff_paragraphs turns blank lines into a paragraph request, PP unless another is given, and
 * single newlines into .br. The page tests check section order, the exit codes, that every shown
 * command and its long options appear, and where insert_before_version puts text.
 */
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "man/man_page.hpp"
#include "man/roff.hpp"

namespace vlk {
namespace {

// Overlapping matches count because the search resumes one past each hit: "aa" in "aaa" counts 2.
std::size_t count_of(const std::string& text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// In "\\-" the backslash first becomes \e and then the hyphen becomes \-. In the reverse order the
// backslash added for the hyphen would itself turn into \e.
TEST(Roff, EscapesBackslashesThenHyphensAndGuardsRequests) {
  const struct {
    std::string_view text;
    std::string_view line;
  } cases[] = {
      {"--json", "\\-\\-json"},
      {"a\\b", "a\\eb"},
      {"\\-", "\\e\\-"},
      {".SH not a request", "\\&.SH not a request"},
      {"'quoted at the start", "\\&'quoted at the start"},
      {"mid.dle 'quote'", "mid.dle 'quote'"},
      {"two\nlines", "two lines"},
  };
  for (const auto& c : cases) EXPECT_EQ(roff_line(c.text), c.line) << c.text;
  // A blank line becomes .PP and a single newline becomes .br. The ".two" line gets its \& guard
  // inside paragraph text as well.
  EXPECT_EQ(roff_paragraphs("one.\n\n.two\nthree"), "one.\n.PP\n\\&.two\n.br\nthree\n");
  EXPECT_EQ(roff_paragraphs("a\n\nb", ".IP"), "a\n.IP\nb\n");
}

// The extra sections must appear in this order: examples, exit status, reporting bugs, then
// version.
TEST(ManPage, ExtraSectionsStandBeforeVersion) {
  const std::string page = program_man_page();
  const auto examples = page.find(".SH EXAMPLES\n.nf\nExamples:\n  vlk search sea surface temperature");
  const auto exit_status = page.find(".fi\n.SH \"EXIT STATUS\"\n");
  const auto bugs = page.find(".SH \"REPORTING BUGS\"\n");
  const auto version = page.find(".SH VERSION\nv0.9.0\n");
  ASSERT_NE(examples, std::string::npos);
  EXPECT_LT(examples, exit_status);
  EXPECT_LT(exit_status, bugs);
  EXPECT_LT(bugs, version);
  EXPECT_NE(page.find("  vlk s mnist \\-s huggingface,kaggle "), std::string::npos);
  EXPECT_NE(page.find("vlk s census \\-\\-json | jq \\-r '.results[].url'"), std::string::npos);
  const std::string exit_codes = page.substr(exit_status, bugs - exit_status);
  // The exit status section lists exactly four codes, each as a .TP entry.
  EXPECT_EQ(count_of(exit_codes, ".TP\n"), 4u);
  EXPECT_NE(exit_codes.find(".TP\n\\fB130\\fR\ninterrupted by Ctrl\\-C\n"), std::string::npos);
  EXPECT_EQ(count_of(page, "Examples:"), 1u);  // no section of its own from the after-help texts
  EXPECT_TRUE(page.starts_with(".TH \"velkaris\" \"1\" \"\" \"velkaris 0.9.0\" \"\"\n"));
}

// A hidden command gets neither a .TP entry nor a subsection. Long options are searched for in
// escaped form, so "--x" is looked up as "\-\-x".
TEST(ManPage, ListsEveryShownCommandAndItsArguments) {
  const std::string page = program_man_page();
  const CommandSpec& root = cli_command();
  for (const CommandSpec& command : root.commands()) {
    const bool listed = page.find(fmt::format(".TP\n\\fB{}\\fR", command.name)) != std::string::npos;
    EXPECT_EQ(listed, !command.hidden) << command.name;
    if (command.hidden) continue;
    EXPECT_NE(page.find(fmt::format(".SS \"velkaris {}\"", command.name)), std::string::npos) << command.name;
    for (const ArgSpec& arg : command.args) {
      if (arg.long_name.empty()) continue;
      EXPECT_NE(page.find(roff_escape(fmt::format("--{}", arg.long_name))), std::string::npos) << arg.long_name;
    }
  }
  EXPECT_NE(page.find(".SS \"velkaris cache warm\""), std::string::npos);
  EXPECT_NE(page.find("\\fBsearch\\fR, \\fBs\\fR"), std::string::npos);
  EXPECT_NE(page.find("[env: VELKARIS_LIMIT] [default: 20]"), std::string::npos);
  EXPECT_NE(page.find("[possible values: bash, elvish, fish, powershell, zsh]"), std::string::npos);
  EXPECT_NE(page.find("\\fBnewest\\fR: Most recently updated first; undated results last"), std::string::npos);
  EXPECT_EQ(page.find("zenodo, "), std::string::npos);  // the id lists stay hidden, as in the help
  // The page never holds a line that is only '.', nor an empty line.
  for (const std::string& line : {std::string("\n.\n"), std::string("\n\n")}) EXPECT_EQ(page.find(line), std::string::npos);
}

// Only the first VERSION section gets the text before it. A page without one has the text appended
// at its end.
TEST(ManPage, InsertsBeforeTheFirstVersionSectionOrAppends) {
  EXPECT_EQ(insert_before_version(".SH A\n.SH VERSION\nv1\n.SH VERSION\n", "X\n"), ".SH A\nX\n.SH VERSION\nv1\n.SH VERSION\n");
  EXPECT_EQ(insert_before_version(".SH A\n", "X\n"), ".SH A\nX\n");
}

}  // namespace
}  // namespace vlk
