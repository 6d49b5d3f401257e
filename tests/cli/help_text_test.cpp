// What -h and --help show, rendered from the surface table.
#include <gtest/gtest.h>

#include <string>

#include "cli/help_text.hpp"
#include "cli/parser.hpp"
#include "cli/surface.hpp"
#include "output/color.hpp"

namespace vlk {
namespace {

// Parses words as a command line and returns the help display, which comes back as the parse
// error; a successful parse fails the test and yields an empty string. The env lookup always
// answers nullopt, so no variable can change the text, and plain strips escapes so texts compare
// bare.
std::string help_for(std::vector<std::string> words, std::string bin = "vlk", bool plain = true) {
  ParseOptions options;
  options.bin_name = std::move(bin);
  options.env = [](std::string_view) { return std::nullopt; };
  auto parsed = parse_command_line(cli_command(), words, options);
  EXPECT_FALSE(parsed.has_value());
  if (parsed) return "";
  return plain ? strip_escapes(parsed.error().rendered) : parsed.error().rendered;
}

// Substring check used throughout instead of exact comparison, so each check pins one fragment and
// ignores layout elsewhere.
bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// -h shows the short form: everyday flags only, and rarer flags and value lists are left for
// --help. The man command is hidden from the command list.
TEST(HelpText, ShortTopLevelListsOnlyTheEverydayFlags) {
  const std::string text = help_for({"-h"});
  for (auto flag : {"-q, --quiet", "-v, --verbose", "--json", "--color <WHEN>", "--plain", "-h, --help",
                    "-V, --version"})
    EXPECT_TRUE(has(text, flag)) << flag;
  for (auto flag : {"--no-color", "--no-progress", "--cache-dir", "--connect-timeout", "Possible values"})
    EXPECT_FALSE(has(text, flag)) << flag;
  // The short about line has no final period, unlike the first sentence of the long form.
  EXPECT_TRUE(text.starts_with("Search for datasets from the terminal\n\nUsage: vlk [OPTIONS] [COMMAND]\n"));
  EXPECT_TRUE(text.ends_with("  vlk s census --json | jq -r '.results[].url'    one field per line\n"));
  EXPECT_TRUE(has(text, "  search      Search every source at once, merged, deduplicated and ranked [aliases: s]\n"));
  EXPECT_FALSE(has(text, "  man "));
}

// --help adds the hidden flags, every --color value with its explanation, and environment variable
// names. It also adds an exit-status footer that comes right after the examples.
TEST(HelpText, LongTopLevelListsEveryFlagAndTheExitStatus) {
  const std::string text = help_for({"--help"});
  for (auto flag : {"--quiet", "--verbose", "--json", "--color <WHEN>", "--no-color", "--plain", "--no-progress",
                    "--cache-dir <DIR>", "--connect-timeout <SECS>"})
    EXPECT_TRUE(has(text, flag)) << flag;
  EXPECT_TRUE(text.starts_with("Search for datasets from the terminal.\n\nvlk is the same program under a shorter name."));
  EXPECT_TRUE(has(text,
                  "Possible values:\n"
                  "          - auto:   Color when stdout is a terminal and NO_COLOR is unset\n"
                  "          - always: Always color, even through a pipe (for `| less -R`)\n"
                  "          - never:  Never color\n"));
  EXPECT_TRUE(has(text, "[env: VELKARIS_CONNECT_TIMEOUT]"));
  EXPECT_TRUE(has(text, "Exit status: 0 success, 1 failure, 2 usage error, 130 interrupted.\n"
                        "`velkaris help exit-codes` and `velkaris help environment` say more.\n\nReport bugs at "));
  EXPECT_TRUE(has(text, "one field per line\n\nExit status"));
}

// Value lists with per-value texts appear only under --help. Completion shells and help topics are
// described in prose instead, so they get no list, and source ids never appear at all.
TEST(HelpText, ValueListsAppearOnlyInTheLongHelpAndOnlyWithTheirTexts) {
  const std::string long_search = help_for({"search", "--help"});
  EXPECT_TRUE(has(long_search, "- relevance: Agreement across sources and query coverage, best first"));
  EXPECT_TRUE(has(long_search, "- newest:    Most recently updated first; undated results last"));
  EXPECT_TRUE(has(long_search, "- machine-learning: Machine learning hubs and benchmark collections"));
  EXPECT_TRUE(has(long_search, "- aggregator:       Search engines"));
  EXPECT_TRUE(has(long_search, "Once 90% of the sources that did not fail have answered"));
  EXPECT_FALSE(has(long_search, "zenodo"));  // source ids are never listed
  const std::string short_search = help_for({"search", "-h"});
  EXPECT_FALSE(has(short_search, "Possible values"));
  EXPECT_FALSE(has(short_search, "Once 90%"));
  EXPECT_TRUE(has(short_search, "  vlk search census --sort newest                 most recently updated first\n"));
  const std::string completion = help_for({"completion", "--help"});
  EXPECT_FALSE(has(completion, "- bash"));
  EXPECT_FALSE(has(completion, "[possible values"));
  EXPECT_TRUE(has(completion, "Target shell (bash, elvish, fish, powershell, or zsh)"));
  EXPECT_FALSE(has(help_for({"help", "--help"}), "- exit-codes"));
}

// Subcommand help puts the command's own options and the global ones under separate headings, and
// leaves out --version.
TEST(HelpText, SubcommandHelpCarriesTheGlobalFlagsApart) {
  const std::string text = help_for({"cache", "warm", "-h"});
  EXPECT_TRUE(has(text, "Usage: vlk cache warm [OPTIONS]\n"));
  EXPECT_TRUE(has(text, "Options:\n  -s, --source <IDS>"));
  EXPECT_TRUE(has(text, "Global options:\n  -q, --quiet"));
  EXPECT_FALSE(has(text, "--version"));
}

// The usage line uses whatever bin name the parse was given, so velkaris and vlk each see their
// own.
TEST(HelpText, UsageLinesNameTheProgramAsStarted) {
  EXPECT_TRUE(has(help_for({"search", "-h"}, "velkaris"), "Usage: velkaris search [OPTIONS] <QUERY>...\n"));
  EXPECT_TRUE(has(help_for({"search", "-h"}, "vlk"), "Usage: vlk search [OPTIONS] <QUERY>...\n"));
}

// Left unstripped, headings, flag names and value placeholders each carry their own escape style.
TEST(HelpText, StylesFollowTheirRoles) {
  const std::string text = help_for({"search", "-h"}, "vlk", false);
  EXPECT_TRUE(has(text, "\x1b[1m\x1b[34mUsage:\x1b[0m"));
  EXPECT_TRUE(has(text, "\x1b[1m\x1b[34mOptions:\x1b[0m"));
  EXPECT_TRUE(has(text, "\x1b[1m\x1b[32m--limit\x1b[0m \x1b[33m<N>\x1b[0m"));
  // Value lists are case sensitive, so Never fails. The rendered error styles its label and the
  // bad value, and gives the suggested never the flag style.
  ParseOptions options;
  options.env = [](std::string_view) { return std::nullopt; };
  std::vector<std::string> words{"search", "x", "--color", "Never"};
  const std::string error = parse_command_line(cli_command(), words, options).error().rendered;
  EXPECT_TRUE(error.starts_with("\x1b[1m\x1b[31merror:\x1b[0m invalid value '\x1b[33mNever\x1b[0m'"));
  EXPECT_TRUE(has(error, "\x1b[1m\x1b[32mnever\x1b[0m"));
}

}  // namespace
}  // namespace vlk
