// The environment and exit-code topics, as text and as JSON documents.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/surface.hpp"
#include "help/help_command.hpp"
#include "help/topics.hpp"
#include "lib/credentials.hpp"
#include "output/color.hpp"

namespace vlk {
namespace topics_test {

// Recurses through every nested subcommand and keeps each non-empty env name. The set collapses a
// variable that several commands share into one entry.
void add_argument_variables(const CommandSpec& command, std::set<std::string>& names) {
  for (const ArgSpec& arg : command.args)
    if (!arg.env.empty()) names.emplace(arg.env);
  for (const CommandSpec& sub : command.commands()) add_argument_variables(sub, names);
}

// Every variable the program reads: those the surface table gives its
// arguments, one per key slot, and the few read outside the command line.
std::set<std::string> expected_variables() {
  // These variables are read outside argument parsing, so nothing in the surface table yields
  // them. A new variable of that kind has to be added here by hand.
  std::set<std::string> names{"KAGGLE_CONFIG_DIR", "NO_COLOR",       "CLICOLOR_FORCE",  "ALL_PROXY",
                              "NO_PROXY",          "SSL_CERT_FILE",  "SSL_CERT_DIR",    "XDG_CONFIG_HOME",
                              "XDG_CACHE_HOME",    "XDG_STATE_HOME", "COLUMNS",         "VELKARIS_CACHE_MAX_MB"};
  add_argument_variables(cli_command(), names);
  // Each key slot adds its own variable name, as returned by key_env_name.
  for (KeySlot slot : ALL_KEY_SLOTS) names.emplace(key_env_name(slot));
  return names;
}

}  // namespace topics_test

namespace {

using topics_test::expected_variables;

// Splits on newlines with getline, so a trailing newline adds no empty last line and an empty text
// yields no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Set equality checks that no name is missing and none is extra. The table is keyed by name with
// ordered iteration, so its first and last keys show byte order. Meanings of argument variables
// are the long flag, a colon, then the help text.
TEST(Topics, EnvironmentTableHasEveryVariableOnceInByteOrder) {
  const auto table = environment_table();
  std::set<std::string> names;
  for (const auto& [name, meaning] : table) names.insert(name);
  ASSERT_EQ(names, expected_variables());
  EXPECT_EQ(table.begin()->first, "ALL_PROXY");
  EXPECT_EQ(table.rbegin()->first, "XDG_STATE_HOME");
  EXPECT_EQ(table.at("VELKARIS_LIMIT"), "--limit: How many merged results to print");
  EXPECT_EQ(table.at("VELKARIS_PER_SOURCE"), "--per-source: How many results to ask each source for (1-100)");
  EXPECT_EQ(table.at("VELKARIS_EXCLUDE"), "--exclude: Leave these sources out, comma-separated");
  EXPECT_EQ(table.at("VELKARIS_CACHE_DIR"), "--cache-dir: Keep the cache here instead of the platform cache directory");
  // This variable belongs to no argument, so its meaning is free text rather than flag plus help.
  EXPECT_EQ(table.at("VELKARIS_CACHE_MAX_MB"), "cache size budget in whole megabytes, 1 to 10000; 30 by default");
  EXPECT_EQ(table.at("HF_TOKEN"), "API key, get one at https://huggingface.co/settings/tokens");
  EXPECT_TRUE(table.at("VELKARIS_TIMEOUT").starts_with("--timeout: Seconds to wait"));
  EXPECT_TRUE(table.at("VELKARIS_CONNECT_TIMEOUT").starts_with("--connect-timeout: Seconds a host gets"));

  // The JSON form is an array in the same order, and each entry is an object holding "name" and
  // "meaning".
  const auto json = environment_json();
  ASSERT_EQ(json.size(), expected_variables().size());
  EXPECT_EQ(json[0], (nlohmann::json{{"meaning", "proxy for every request; else HTTPS_PROXY, then HTTP_PROXY"},
                                     {"name", "ALL_PROXY"}}));
}

// With no width (std::nullopt) meanings are never wrapped, so there is exactly one line per
// variable. Names sit in a padded column and every meaning starts at column 28: 2 spaces, plus 9
// for ALL_PROXY, plus 17 of padding.
TEST(Topics, EnvironmentTextOffATerminalIsOneLinePerVariable) {
  const auto lines = lines_of(environment_text(std::nullopt));
  ASSERT_EQ(lines.size(), expected_variables().size());
  EXPECT_EQ(lines[0], "  ALL_PROXY                 proxy for every request; else HTTPS_PROXY, then HTTP_PROXY");
  // The token variable must sort before the config-dir variable, because 'A' < 'C' at their first
  // differing byte. This proves that key-slot names and hand-listed names are sorted together. If
  // neither is found, both indices stay 0 and EXPECT_LT fails.
  std::size_t kaggle_token = 0, kaggle_dir = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("  KAGGLE_API_TOKEN ")) kaggle_token = i;
    if (lines[i].starts_with("  KAGGLE_CONFIG_DIR ")) kaggle_dir = i;
  }
  EXPECT_LT(kaggle_token, kaggle_dir);
  EXPECT_TRUE(lines.back().starts_with("  XDG_STATE_HOME  "));
}

// The widest line of the meaning column in a wrapped table, leaving out
// lines of one long word (an address), which stand alone uncut.
std::size_t meaning_column_width(const std::string& text) {
  std::size_t widest = 0;
  for (const std::string& line : lines_of(text)) {
    // Column 28 is where meanings begin, both after a padded name and on continuation lines, so
    // the substring is the meaning text alone.
    const std::string meaning = line.substr(28);
    // A line with no space is one unbroken word, which may run past the width, so it is left out
    // of the measure.
    if (meaning.find(' ') != std::string::npos) widest = std::max(widest, meaning.size());
  }
  return widest;
}

// At width 60 the meaning column is 60 - 28 = 32 wide. A widest line above 25 shows that wrapping
// fills lines rather than breaking early.
TEST(Topics, EnvironmentTextWrapsTheMeaningsToTheTerminal) {
  const std::string at60 = environment_text(60);
  EXPECT_LE(meaning_column_width(at60), 32u);
  EXPECT_GT(meaning_column_width(at60), 25u);
  EXPECT_NE(at60.find("\n                            "), std::string::npos);  // continuation lines: 28 spaces
  // At width 40 the column would be 40 - 28 = 12 wide, but it is floored at 20. The bound is
  // therefore 20, and a widest line above 12 proves the floor applies.
  const std::string at40 = environment_text(40);
  EXPECT_LE(meaning_column_width(at40), 20u);
  EXPECT_GT(meaning_column_width(at40), 12u);
  // Width 10 would give a negative column, so it is clamped to the same floor of 20 and yields
  // text identical to width 40.
  EXPECT_EQ(environment_text(10), environment_text(40));  // never below 20
}

TEST(Topics, ExitCodes) {
  // Codes sit in a column padded to five characters, so the three-digit 130 still leaves two
  // spaces before its meaning.
  EXPECT_EQ(exit_codes_text(),
            "  0    success; for search, at least one source answered, even with no results\n"
            "  1    failure: an error, every source failed or none could run, or a catalog failed to download\n"
            "  2    usage error: an unknown command, flag or value\n"
            "  130  interrupted by Ctrl-C\n");
  // The JSON form of a topic carries a versioned schema name. Its codes must come out ascending,
  // as JSON integers rather than strings.
  const auto json = help_document(std::string("exit-codes"));
  EXPECT_EQ(json["schema"], "velkaris-exit-codes/1");
  std::vector<int> codes;
  for (const auto& row : json["exit_codes"]) codes.push_back(row["code"].get<int>());
  EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 130}));
  EXPECT_TRUE(json["exit_codes"][0]["code"].is_number_integer());
}

// A topic name picks the document. A command name, including the manual-page command, gives the
// command schema wrapping that command's description. No topic gives the whole surface.
TEST(Topics, DocumentsPerTopic) {
  auto env = help_document(std::string("environment"));
  EXPECT_EQ(env["schema"], "velkaris-environment/1");
  EXPECT_EQ(env["variables"].size(), expected_variables().size());
  auto command = help_document(std::string("search"));
  EXPECT_EQ(command["schema"], "velkaris-command/1");
  EXPECT_EQ(command["command"]["name"], "search");
  EXPECT_EQ(help_document(std::string("man"))["command"]["name"], "man");
  EXPECT_EQ(help_document(std::nullopt)["schema"], "velkaris-surface/1");
}

// strip_escapes removes colour escapes so the text compares the same whatever the colour choice.
// The second argument is the program name shown in usage lines, which is why "vlk" and "velkaris"
// each appear in their own output.
TEST(Topics, TextPerTopic) {
  const std::string top = strip_escapes(help_text(std::nullopt, "vlk", std::nullopt));
  EXPECT_TRUE(top.starts_with("Search for datasets from the terminal.\n"));
  EXPECT_NE(top.find("Report bugs at "), std::string::npos);
  const std::string search = strip_escapes(help_text(std::string("search"), "vlk", std::nullopt));
  EXPECT_NE(search.find("Usage: vlk search [OPTIONS] <QUERY>...\n"), std::string::npos);
  // The search help lists possible values because some of its arguments have fixed choices.
  EXPECT_NE(search.find("Possible values:"), std::string::npos);
  EXPECT_NE(strip_escapes(help_text(std::string("search"), "velkaris", std::nullopt)).find("Usage: velkaris search"),
            std::string::npos);
  // The help of a command with subcommands lists them, each indented by two spaces.
  EXPECT_NE(strip_escapes(help_text(std::string("cache"), "vlk", std::nullopt)).find("  warm "), std::string::npos);
}

}  // namespace
}  // namespace vlk
