// The start-up's own decisions: the raw-argument scan, the run settings, the
// status mode and the cache budget from VELKARIS_CACHE_MAX_MB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/prescan.hpp"
#include "app/startup.hpp"

namespace vlk {
namespace {

// Each case gives the raw arguments and the expected flags. "--" hides everything after it, and a
// bare "--color" takes the next argument as its value whatever it is. An invalid value leaves the
// earlier choice in place, and "-n" takes no value.
TEST(PreScan, ReadsOnlyTheOutputFlagsAndStopsAtDoubleDash) {
  struct Case {
    std::vector<std::string> args;
    bool json;
    bool plain;
    bool no_color;
    ColorChoice color;
  };
  // The color value is matched regardless of case, as "ALWAYS" shows; an empty "--color=" and a
  // "--color" with nothing after it both leave Auto.
  const std::vector<Case> cases = {
      {{}, false, false, false, ColorChoice::Auto},
      {{"--json", "search", "x"}, true, false, false, ColorChoice::Auto},
      {{"search", "--", "--json", "--plain"}, false, false, false, ColorChoice::Auto},
      {{"--plain", "--no-color", "sources"}, false, true, true, ColorChoice::Auto},
      {{"--color", "--json", "sources"}, false, false, false, ColorChoice::Auto},  // the value is skipped
      {{"--color", "ALWAYS", "sources"}, false, false, false, ColorChoice::Always},
      {{"--color=never", "--color=bogus"}, false, false, false, ColorChoice::Never},  // the last valid one wins
      {{"--color=", "x"}, false, false, false, ColorChoice::Auto},
      {{"--color", "--"}, false, false, false, ColorChoice::Auto},
      {{"--color"}, false, false, false, ColorChoice::Auto},
      {{"-n", "--json"}, true, false, false, ColorChoice::Auto},  // knows nothing of values
  };
  for (const Case& c : cases) {
    const PreScan scan = prescan_args(c.args);
    EXPECT_EQ(scan.json, c.json);
    EXPECT_EQ(scan.plain, c.plain);
    EXPECT_EQ(scan.no_color, c.no_color);
    EXPECT_EQ(scan.color, c.color);
  }
  // parser_color turns --plain or --no-color into Never, even over an explicit "--color always".
  EXPECT_EQ(parser_color(prescan_args(std::vector<std::string>{"--plain", "--color", "always"})), ColorChoice::Never);
  EXPECT_EQ(parser_color(prescan_args(std::vector<std::string>{"--no-color"})), ColorChoice::Never);
  // color_choice_from_str also ignores case and gives nullopt for a word it does not know.
  EXPECT_EQ(color_choice_from_str("Auto"), ColorChoice::Auto);
  EXPECT_EQ(color_choice_from_str("nope"), std::nullopt);
}

TEST(Startup, RunSettingsFromTheGlobalFlags) {
  Cli cli;
  // A default Cli gives verbosity 1. Any verbose count gives 2, so the level is capped, and quiet
  // gives 0 even with verbose set.
  RunSettings settings = run_settings_for(cli);
  EXPECT_FALSE(settings.json);
  EXPECT_TRUE(settings.progress);
  EXPECT_EQ(settings.verbosity, 1);
  EXPECT_EQ(settings.color, ColorChoice::Auto);

  cli.verbose = 1;
  EXPECT_EQ(run_settings_for(cli).verbosity, 2);
  cli.verbose = 2;
  EXPECT_EQ(run_settings_for(cli).verbosity, 2);
  cli.quiet = true;
  EXPECT_EQ(run_settings_for(cli).verbosity, 0);

  Cli plain;
  plain.plain = true;
  plain.color = ColorChoice::Always;
  // plain and no_color each force Never even over an explicit Always; no_progress only turns off
  // progress.
  EXPECT_EQ(run_settings_for(plain).color, ColorChoice::Never);
  Cli no_color;
  no_color.no_color = true;
  no_color.no_progress = true;
  EXPECT_EQ(run_settings_for(no_color).color, ColorChoice::Never);
  EXPECT_FALSE(run_settings_for(no_color).progress);
}

// The second argument chooses Live over Plain. no_progress drops to Plain, json outranks both, and
// quiet outranks json.
TEST(Startup, StatusMode) {
  Cli cli;
  EXPECT_EQ(status_mode_for(cli, true), StatusMode::Live);
  EXPECT_EQ(status_mode_for(cli, false), StatusMode::Plain);
  cli.no_progress = true;
  EXPECT_EQ(status_mode_for(cli, true), StatusMode::Plain);
  cli.json = true;
  EXPECT_EQ(status_mode_for(cli, true), StatusMode::Json);
  cli.quiet = true;
  EXPECT_EQ(status_mode_for(cli, true), StatusMode::Quiet);
}

TEST(Startup, CacheBudgetFromTheEnvironment) {
  // An unset variable is a success holding no budget.
  EXPECT_EQ(cache_budget_from(std::nullopt).value(), std::nullopt);
  struct Good {
    std::string raw;
    std::uint64_t bytes;
  };
  // Values are whole decimal megabytes at 1,000,000 bytes each. Surrounding white space, a single
  // leading plus and leading zeros are accepted; for example, "00100" gives 100,000,000 and
  // "10000" gives 10,000,000,000.
  for (const Good& c : std::vector<Good>{{" 250 ", 250'000'000},
                                         {"+5", 5'000'000},
                                         {"00100", 100'000'000},
                                         {"1", 1'000'000},
                                         {"10000", 10'000'000'000},
                                         {"\xc2\xa0" "7\t", 7'000'000}})
    EXPECT_EQ(cache_budget_from(c.raw).value(), c.bytes) << c.raw;
  // Rejected values include 0, anything above 10000, a minus or a doubled plus, units, exponents,
  // decimals, blank text, and a number too long for 64 bits.
  for (std::string raw : {"0", "10001", "-1", "+", "5MB", "1e3", "100.0", "", "   ", "++5", "99999999999999999999999"})
    EXPECT_FALSE(cache_budget_from(raw).has_value()) << raw;
  // The message names the variable and the allowed range, then adds a tip after a blank line.
  EXPECT_EQ(cache_budget_from(std::string("0")).error(),
            "invalid value '0' for VELKARIS_CACHE_MAX_MB: whole megabytes from 1 to 10000\n\ntip: set it to a number "
            "such as 100, or unset it for the 30 MB default\n");
  // The value is shown untrimmed, with bytes that are not UTF-8 replaced.
  EXPECT_TRUE(cache_budget_from(std::string(" 5\xff")).error().starts_with("invalid value ' 5\xef\xbf\xbd' for"));
}

// The name is the text after the last slash; a null pointer, or a path ending in a slash, falls
// back to velkaris.
TEST(Startup, BinNameIsTheFileNameOfTheProgramPath) {
  EXPECT_EQ(bin_name_from_argv0("/usr/local/bin/vlk"), "vlk");
  EXPECT_EQ(bin_name_from_argv0("velkaris"), "velkaris");
  EXPECT_EQ(bin_name_from_argv0(nullptr), "velkaris");
  EXPECT_EQ(bin_name_from_argv0("/x/"), "velkaris");
}

}  // namespace
}  // namespace vlk
