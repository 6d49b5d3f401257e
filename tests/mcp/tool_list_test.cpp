// The tool list: the entries derived from the command-surface description,
// property schemas for each kind of argument, typed defaults, and the
// read-back of a description with its error texts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/surface.hpp"
#include "lib/json_parse.hpp"
#include "mcp/tool_list.hpp"
#include "mcp/tool_description.hpp"
#include "sources/registry.hpp"

namespace vlk::mcp {
namespace tool_list_test {

// A property's JSON type as one word, "array of <type>" for a list, so a
// difference reads at once.
using PropertyTypes = std::map<std::string, std::string>;

// Flags take booleans, counts and whole-number values take integers, and everything else takes
// strings.
std::string value_type_of(const ArgSpec& arg) {
  if (arg.action == ArgAction::Flag) return "boolean";
  if (arg.action == ArgAction::Count || arg.type == ValueType::Whole) return "integer";
  return "string";
}

// What a tool's input schema must hold, read straight from the surface
// table rather than from its description: every argument a call can name (by
// its long name, or a positional by its id) with its type.
PropertyTypes properties_in_table(const CommandSpec& command) {
  PropertyTypes expected;
  for (const ArgSpec& arg : command.args) {
    // Hidden arguments, and those with neither a long name nor a positional slot, are skipped
    // because a call has no key to name them by.
    if (arg.hidden || (arg.long_name.empty() && !arg.is_positional())) continue;
    const std::string key(arg.long_name.empty() ? arg.id : arg.long_name);
    // Repeatable (Append) named options become arrays, but a repeatable positional stays a single
    // value, as PropertySchema also shows.
    const bool list = arg.action == ArgAction::Append && !arg.is_positional();
    expected[key] = list ? "array of " + value_type_of(arg) : value_type_of(arg);
  }
  return expected;
}

PropertyTypes properties_in_schema(const nlohmann::json& schema) {
  PropertyTypes found;
  for (const auto& [key, property] : schema["properties"].items()) {
    const std::string type = property.value("type", "");
    // A property with items reads as "<type> of <item type>", so "array of string" compares equal
    // to the table's form.
    found[key] = property.contains("items") ? type + " of " + property["items"].value("type", "") : type;
  }
  return found;
}

std::vector<std::string> required_in_table(const CommandSpec& command) {
  std::vector<std::string> required;
  for (const ArgSpec& arg : command.args)
    if (arg.required && !arg.hidden) required.emplace_back(arg.long_name.empty() ? arg.id : arg.long_name);
  return required;
}

}  // namespace tool_list_test

namespace {

using json = nlohmann::json;
using tool_list_test::properties_in_schema;
using tool_list_test::properties_in_table;
using tool_list_test::required_in_table;

// Calls tools_list each time; a missing tool fails the test and returns null JSON.
json entry_of(std::string_view name) {
  auto tools = tools_list();
  EXPECT_TRUE(tools.has_value());
  for (const json& tool : *tools)
    if (tool["name"] == name) return tool;
  ADD_FAILURE() << "no tool " << name;
  return nullptr;
}

std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  // items() yields keys in sorted order, not insertion order.
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(ToolList, EntriesInOrderWithTheirCommandsAbout) {
  auto tools = tools_list();
  ASSERT_TRUE(tools.has_value());
  // Exactly three tools, in this order.
  ASSERT_EQ(tools->size(), 3u);
  EXPECT_EQ((*tools)[0]["name"], "search");
  EXPECT_EQ((*tools)[1]["name"], "sources");
  EXPECT_EQ((*tools)[2]["name"], "inspect");
  EXPECT_EQ((*tools)[2]["description"], "Read a dataset page's metadata and the files it lists");
  // An entry holds only description, inputSchema and name.
  EXPECT_EQ(keys_of((*tools)[0]), (std::vector<std::string>{"description", "inputSchema", "name"}));
}

// Each tool offers exactly its command's arguments, each with the type its
// row gives it, so a row added to the table needs no edit here.
TEST(ToolList, EveryToolHasItsCommandsArgumentsWithTheirTypes) {
  std::size_t tools = 0;
  // Only commands marked mcp_tool become tools; the count check after the loop ensures tools_list
  // holds nothing beyond them.
  for (const CommandSpec& command : cli_command().commands()) {
    if (!command.mcp_tool) continue;
    ++tools;
    const json schema = entry_of(command.name)["inputSchema"];
    EXPECT_EQ(properties_in_schema(schema), properties_in_table(command)) << command.name;
    // required is compared as an ordered array, so its order matters too.
    EXPECT_EQ(schema["required"], json(required_in_table(command))) << command.name;
  }
  EXPECT_EQ(tools, tools_list()->size());
}

TEST(ToolList, SearchSchema) {
  const json schema = entry_of("search")["inputSchema"];
  EXPECT_EQ(schema["required"], json::array({"query"}));
  EXPECT_EQ(schema["additionalProperties"], false);
  EXPECT_EQ(schema["type"], "object");
  const json& props = schema["properties"];
  for (const char* name : {"category", "exclude", "limit", "offline", "per-source", "query", "refresh", "sort",
                           "source", "timeout"})
    ASSERT_TRUE(props.contains(name)) << name;
  for (const char* list : {"source", "exclude"}) {
    EXPECT_EQ(props[list]["type"], "array");
    EXPECT_EQ(props[list]["items"]["type"], "string");
    // The items enum has one entry per SOURCE_REGISTRY source; the enum sits on items, and the
    // array itself has no enum or default.
    EXPECT_EQ(props[list]["items"]["enum"].size(), SOURCE_REGISTRY.size());
    EXPECT_FALSE(props[list].contains("default")) << list;
    EXPECT_FALSE(props[list].contains("enum")) << list;
  }
  EXPECT_EQ(props["category"]["items"]["enum"].size(), 14u);
  EXPECT_EQ(props["sort"]["enum"], json::array({"relevance", "newest"}));
  EXPECT_EQ(props["sort"]["default"], "relevance");
  EXPECT_EQ(props["sort"]["type"], "string");
  EXPECT_EQ(props["per-source"]["minimum"], 1);
  EXPECT_EQ(props["per-source"]["maximum"], 100);
  EXPECT_EQ(props["per-source"]["default"], 10);
  // The 1 to 300 range and default 20 match the bounds translate_tool_call enforces and the
  // --timeout=20 it adds.
  EXPECT_EQ(props["timeout"]["minimum"], 1);
  EXPECT_EQ(props["timeout"]["maximum"], 300);
  EXPECT_EQ(props["timeout"]["default"], 20);
  EXPECT_EQ(props["query"]["type"], "string");
  for (const char* flag : {"refresh", "offline"}) {
    EXPECT_EQ(props[flag]["type"], "boolean");
    // Flags carry no default.
    EXPECT_FALSE(props[flag].contains("default")) << flag;
  }
}

TEST(ToolList, SourcesAndInspectSchemas) {
  // A tool with no arguments still has an empty properties object and an empty required list.
  EXPECT_EQ(dump_json(entry_of("sources")["inputSchema"]),
            R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})");
  const json inspect = entry_of("inspect")["inputSchema"];
  // The positional url is keyed by its name.
  EXPECT_EQ(keys_of(inspect["properties"]), (std::vector<std::string>{"offline", "url"}));
  EXPECT_EQ(inspect["required"], json::array({"url"}));
}

Arg make_arg(ArgType type, bool repeatable, bool positional) {
  Arg arg;
  arg.name = "x";
  // A positional has no long name, so its name serves as its key.
  arg.long_name = positional ? std::nullopt : std::optional<std::string>("x");
  arg.type = type;
  arg.repeatable = repeatable;
  arg.positional = positional;
  return arg;
}

TEST(PropertySchema, ByKindOfArgument) {
  Arg list = make_arg(ArgType::String, true, false);
  list.values = {"a", "b"};
  list.help = "pick";
  list.default_values = {"a", "b"};
  // With values set, the array's items get an enum, and the default list sits typed on the array.
  EXPECT_EQ(dump_json(property_schema(list)),
            R"({"default":["a","b"],"description":"pick","items":{"enum":["a","b"],"type":"string"},"type":"array"})");
  list.default_values.clear();
  // An empty default list leaves out default entirely.
  EXPECT_EQ(dump_json(property_schema(list)), R"({"description":"pick","items":{"enum":["a","b"],"type":"string"},"type":"array"})");

  Arg count = make_arg(ArgType::Count, true, false);
  count.default_values = {"+5", "7"};
  // A Count stays one integer even when repeatable; only the first default text is used, "+5"
  // becoming 5, while "7" is ignored.
  EXPECT_EQ(dump_json(property_schema(count)), R"({"default":5,"type":"integer"})");

  Arg words = make_arg(ArgType::String, true, true);
  // A repeatable positional is one string, not an array.
  EXPECT_EQ(dump_json(property_schema(words)), R"({"type":"string"})");

  Arg numbers = make_arg(ArgType::Integer, true, false);
  numbers.values = {"1"};  // never an enum for integers
  numbers.minimum = 2;
  numbers.maximum = 9;
  // Integer values never form an enum; for a list, minimum and maximum go on items.
  EXPECT_EQ(dump_json(property_schema(numbers)), R"({"items":{"maximum":9,"minimum":2,"type":"integer"},"type":"array"})");
}

TEST(PropertySchema, TypedDefaults) {
  const struct {
    ArgType type;
    const char* text;
    json expected;
  } cases[] = {
      {ArgType::Integer, "+5", 5},
      {ArgType::Integer, "20", 20},
      {ArgType::Integer, "-1", "-1"},
      {ArgType::Integer, "abc", "abc"},
      {ArgType::Integer, "", ""},
      {ArgType::Integer, "18446744073709551616", "18446744073709551616"},
      {ArgType::Count, "3", 3},
      {ArgType::Boolean, "true", true},
      {ArgType::Boolean, "false", false},
      {ArgType::Boolean, "yes", "yes"},
      {ArgType::String, "20", "20"},
  };
  // Only text that reads cleanly is converted. Integers accept a leading '+', while "-1", "abc",
  // "" and a value too large for 64 bits stay strings. Booleans accept only "true" and "false",
  // and String text is never converted.
  for (const auto& c : cases) EXPECT_EQ(typed_default(c.type, c.text), c.expected) << c.text;
}

TEST(ToolEntry, ArgsWithoutKeyAreLeftOutAndRequiredFollowsTheirOrder) {
  Described described;
  Arg hidden = make_arg(ArgType::String, false, false);
  hidden.long_name.reset();
  hidden.required = true;
  Arg zed = make_arg(ArgType::String, false, false);
  zed.long_name = "zed";
  zed.required = true;
  Arg alpha = make_arg(ArgType::String, false, true);
  alpha.name = "alpha";
  alpha.required = true;
  described.args = {hidden, zed, alpha};
  // The required argument with no long name and no positional slot vanishes from both properties
  // and required; required keeps argument order (zed, alpha), while properties print sorted.
  const json entry = tool_entry("t", described);
  // With no about, description is null.
  EXPECT_EQ(entry["description"], nullptr);
  EXPECT_EQ(entry["inputSchema"]["required"], json::array({"zed", "alpha"}));
  EXPECT_EQ(keys_of(entry["inputSchema"]["properties"]), (std::vector<std::string>{"alpha", "zed"}));
}

TEST(ReadDescribed, ErrorTexts) {
  const json good_arg = json::parse(
      R"({"name":"n","long":null,"type":"string","help":null,"positional":true,"repeatable":false,"values":[],"default":[],"minimum":null,"maximum":null,"required":false,"short":null})");
  // about may be null, and each arg object here lists every field.
  auto ok = read_described(json{{"about", nullptr}, {"args", json::array({good_arg})}, {"name", "x"}});
  ASSERT_TRUE(ok.has_value());
  EXPECT_FALSE(ok->about.has_value());
  EXPECT_EQ(ok->args[0].name, "n");

  EXPECT_EQ(read_described(json{{"about", "a"}}).error().message(), "missing field `args`");
  json no_values = good_arg;
  no_values.erase("values");
  // values must be present, whereas long and minimum may be left out, as the last case shows.
  EXPECT_EQ(read_described(json{{"args", json::array({no_values})}}).error().message(), "missing field `values`");
  json bad_type = good_arg;
  bad_type["type"] = "float";
  EXPECT_EQ(read_described(json{{"args", json::array({bad_type})}}).error().message(),
            "unknown variant `float`, expected one of `string`, `integer`, `boolean`, `count`");
  json no_long = good_arg;
  no_long.erase("long");
  no_long.erase("minimum");
  EXPECT_TRUE(read_described(json{{"args", json::array({no_long})}}).has_value());
}

TEST(ToolSpec, UnknownCommand) {
  // describe_tool resolves names and aliases, so "s" works here although tools/call refuses "s" as
  // an unknown tool.
  EXPECT_EQ(describe_tool("nope").error().message(), "no `nope` command to describe");
  EXPECT_TRUE(describe_tool("s").has_value());  // aliases find their command
}

}  // namespace
}  // namespace vlk::mcp
