// The command-surface description, piece by piece and as a whole against
// the golden document tests/data/help_surface.json. Set
// VELKARIS_UPDATE_GOLDEN=1 to rewrite the golden file from the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "help/describe.hpp"
#include "lib/json_parse.hpp"
#include "sources/registry.hpp"
#include "support/test_data.hpp"

namespace vlk {
namespace {

using testing_support::test_data_dir;

// Returns the first entry of the command's "args" array whose "name" equals the given name, so a
// duplicated name would yield its earlier entry. If nothing matches, it records a non-fatal
// failure and returns a JSON null, so the test carries on and its later comparisons also fail.
nlohmann::json arg_named(const nlohmann::json& command, std::string_view name) {
  for (const auto& arg : command["args"])
    if (arg["name"] == name) return arg;
  ADD_FAILURE() << "no argument " << name;
  return nullptr;
}

// Lookup accepts an alias as well as a name, so "s" yields the "search" description. Matching is
// exact, so "Search" finds nothing, and so does "info", which is not a command.
TEST(Describe, CommandsByNameOrAlias) {
  ASSERT_TRUE(describe_command_named("s").has_value());
  EXPECT_EQ((*describe_command_named("s"))["name"], "search");
  EXPECT_EQ((*describe_command_named("search"))["aliases"], nlohmann::json::array({"s"}));
  EXPECT_FALSE(describe_command_named("info").has_value());
  EXPECT_FALSE(describe_command_named("Search").has_value());
  // Subcommands are nested under "commands" in declaration order, so "warm" must stay second of
  // the three for the index to hold.
  const auto cache = *describe_command_named("cache");
  ASSERT_EQ(cache["commands"].size(), 3u);
  EXPECT_EQ(cache["commands"][1]["name"], "warm");
  EXPECT_EQ(cache["commands"][1]["args"][0]["name"], "only");
  // A command without arguments still carries "args", as an empty array rather than null or a
  // missing key.
  EXPECT_EQ((*describe_command_named("sources"))["args"], nlohmann::json::array());
}

// Every argument object has the same full set of keys. A scalar that does not apply is null, and a
// list that does not apply is an empty array.
TEST(Describe, ArgumentObjects) {
  const auto root = describe_command(cli_command());
  EXPECT_EQ(root["name"], "velkaris");
  // Ten subcommands hang off the root, counting the manual-page command.
  EXPECT_EQ(root["commands"].size(), 10u);  // man included

  // A counting flag takes no value and has an empty default. It is global because it is declared
  // on the root, and repeatable so that each occurrence adds one.
  EXPECT_EQ(arg_named(root, "verbose"),
            (nlohmann::json{{"default", nlohmann::json::array()}, {"env", nullptr}, {"global", true},
                            {"help", "Explain what is happening on stderr"}, {"long", "verbose"},
                            {"maximum", nullptr}, {"minimum", nullptr}, {"name", "verbose"}, {"positional", false},
                            {"repeatable", true}, {"required", false}, {"short", "v"}, {"type", "count"},
                            {"value", nullptr}, {"values", nlohmann::json::array()}}));
  // A boolean flag still lists "true" and "false" as its possible values, but it has no value name
  // and no default.
  const auto json = arg_named(root, "json");
  EXPECT_EQ(json["type"], "boolean");
  EXPECT_EQ(json["value"], nullptr);
  EXPECT_EQ(json["values"], nlohmann::json::array({"true", "false"}));
  EXPECT_EQ(json["default"], nlohmann::json::array());
  EXPECT_EQ(json["short"], nullptr);
  EXPECT_EQ(json["positional"], false);
  // An unset bound is null, so this argument has a lower limit of 1 and no upper limit.
  const auto connect = arg_named(root, "connect_timeout");
  EXPECT_EQ(connect["minimum"], 1);
  EXPECT_EQ(connect["maximum"], nullptr);
  EXPECT_EQ(connect["type"], "integer");
  EXPECT_EQ(arg_named(root, "color")["values"], nlohmann::json::array({"auto", "always", "never"}));
  EXPECT_EQ(arg_named(root, "color")["type"], "string");

  // Arguments of a subcommand are not global. Defaults are arrays of strings, so the default 10
  // appears as "10".
  const auto search = *describe_command_named("search");
  const auto per_source = arg_named(search, "per_source");
  EXPECT_EQ(per_source["type"], "integer");
  EXPECT_EQ(per_source["minimum"], 1);
  EXPECT_EQ(per_source["maximum"], 100);
  EXPECT_EQ(per_source["env"], "VELKARIS_PER_SOURCE");
  EXPECT_EQ(per_source["default"], nlohmann::json::array({"10"}));
  EXPECT_EQ(per_source["global"], false);
  // A positional argument has neither a long nor a short form, but it has a value name for usage
  // lines.
  const auto query = arg_named(search, "query");
  EXPECT_EQ(query["long"], nullptr);
  EXPECT_EQ(query["short"], nullptr);
  EXPECT_EQ(query["positional"], true);
  EXPECT_EQ(query["value"], "QUERY");
  EXPECT_EQ(query["required"], true);
  EXPECT_EQ(arg_named(search, "limit")["default"], nlohmann::json::array({"20"}));
  EXPECT_EQ(arg_named(search, "limit")["minimum"], nullptr);
  // The choices of "only" come from the source registry, so adding a source changes this count
  // without editing the test.
  EXPECT_EQ(arg_named(search, "only")["values"].size(), SOURCE_REGISTRY.size());
  EXPECT_EQ(arg_named(search, "only")["repeatable"], true);
  EXPECT_EQ(arg_named(search, "categories")["values"].size(), 14u);
  EXPECT_EQ(arg_named(search, "sort")["values"], nlohmann::json::array({"relevance", "newest"}));
  EXPECT_EQ(arg_named(*describe_command_named("help"), "topic")["values"].size(), 12u);
  EXPECT_EQ(arg_named(*describe_command_named("inspect"), "url")["positional"], true);
}

// Walks the whole command tree. No argument anywhere may be named help or version. "global" must
// be true for every root argument and false for every nested one, so a global flag is never listed
// again under a subcommand.
TEST(Describe, NoHelpOrVersionArgumentsAndNoRepeatedGlobals) {
  const auto root = describe_command(cli_command());
  // A std::function is used because a lambda cannot name itself, and the recursion goes through
  // the captured reference to walk.
  std::function<void(const nlohmann::json&, bool)> walk = [&](const nlohmann::json& command, bool top) {
    for (const auto& arg : command["args"]) {
      EXPECT_NE(arg["name"], "help");
      EXPECT_NE(arg["name"], "version");
      EXPECT_EQ(arg["global"].get<bool>(), top) << command["name"] << " " << arg["name"];
    }
    for (const auto& sub : command["commands"]) walk(sub, false);
  };
  walk(root, true);
}

// Only the exact value "1" rewrites the golden file. Any other value, including "0" or an empty
// string, falls through to the comparison.
TEST(Describe, SurfaceDocumentMatchesTheGoldenFile) {
  const std::string path = (test_data_dir() / "help_surface.json").string();
  const nlohmann::json actual = surface_document();
  const char* update = std::getenv("VELKARIS_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    // Written with an indent of 2 and a trailing newline, so the stored file has stable formatting
    // and its diffs stay readable.
    std::ofstream(path) << dump_json(actual, 2) << "\n";
    // GTEST_SKIP returns from the test body, so the comparison below never runs against the file
    // just written.
    GTEST_SKIP() << "rewrote " << path;
  }
  std::ifstream in(path);
  // A missing golden file is a fatal assertion that ends the test, and its message explains how to
  // create the file.
  ASSERT_TRUE(in) << "missing " << path << "; run with VELKARIS_UPDATE_GOLDEN=1 to create it";
  std::stringstream text;
  text << in.rdbuf();
  auto golden = parse_json(text.str());
  ASSERT_TRUE(golden.has_value()) << golden.error();
  // The comparison is between parsed JSON values, not text, so the file's whitespace and key order
  // do not affect it.
  EXPECT_EQ(actual, *golden) << "the command surface changed; if that is intended, rerun with "
                                "VELKARIS_UPDATE_GOLDEN=1 and review the diff of "
                             << path;
  EXPECT_EQ(actual["name"], "velkaris");
  EXPECT_EQ(actual["version"], "0.9.0");
}

}  // namespace
}  // namespace vlk
