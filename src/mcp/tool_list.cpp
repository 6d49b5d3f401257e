/*
 * Turns each tool's Described record into its tools/list entry, a JSON Schema object per tool.
 * tools_list walks tool_names, describes each tool and hands it to tool_entry. tool_entry builds
 * one property per argument that has a key, through property_schema. element_schema gives the
 * type, enum and bounds of a single value, and property_schema wraps that in an array for list
 * arguments and adds help and defaults.
 */
#include "mcp/tool_list.hpp"

#include "cli/parser.hpp"
#include "mcp/tool_description.hpp"

namespace vlk::mcp {
namespace {

using json = nlohmann::json;

// A counter is given as a plain integer. The return after the switch covers a value outside the
// four enumerators.
std::string_view schema_type(ArgType type) {
  switch (type) {
    case ArgType::String: return "string";
    case ArgType::Integer:
    case ArgType::Count: return "integer";
    case ArgType::Boolean: return "boolean";
  }
  return "string";
}

json element_schema(const Arg& arg) {
  json schema = {{"type", schema_type(arg.type)}};
  // Accepted values become an enum only for string arguments.
  if (arg.type == ArgType::String && !arg.values.empty()) schema["enum"] = arg.values;
  if (arg.minimum) schema["minimum"] = *arg.minimum;
  if (arg.maximum) schema["maximum"] = *arg.maximum;
  return schema;
}

}  // namespace

// Defaults are stored as text, and each is read as its argument's type. E.g. "42" for an Integer
// becomes 42, while "yes" for a Boolean, or a number that does not parse, stays the string it was.
json typed_default(ArgType type, std::string_view text) {
  switch (type) {
    case ArgType::String: break;
    case ArgType::Boolean:
      if (text == "true") return true;
      if (text == "false") return false;
      break;
    case ArgType::Integer:
    case ArgType::Count:
      if (auto number = parse_whole_number(text, false)) return number->magnitude;
      break;
  }
  return std::string(text);
}

json property_schema(const Arg& arg) {
  json schema = element_schema(arg);
  // For a list the value constraints move under items, while description and default sit on the
  // array itself.
  if (is_list(arg)) schema = {{"type", "array"}, {"items", std::move(schema)}};
  if (arg.help) schema["description"] = *arg.help;
  if (arg.default_values.empty()) return schema;
  if (is_list(arg)) {
    json defaults = json::array();
    for (const std::string& text : arg.default_values) defaults.push_back(typed_default(arg.type, text));
    schema["default"] = std::move(defaults);
  } else {
    // A single-valued argument shows only its first default text.
    schema["default"] = typed_default(arg.type, arg.default_values.front());
  }
  return schema;
}

json tool_entry(std::string_view name, const Described& described) {
  // The object keeps keys sorted; with two arguments of one key the later wins.
  json properties = json::object();
  json required = json::array();
  for (const Arg& arg : described.args) {
    auto key = arg_key(arg);
    // An option with neither a long name nor positional cannot be named in a call, so it is left
    // out of both the properties and required.
    if (!key) continue;
    properties[std::string(*key)] = property_schema(arg);
    if (arg.required) required.push_back(*key);
  }
  return {
      {"description", described.about ? json(*described.about) : json(nullptr)},
      {"inputSchema",
       {{"additionalProperties", false},
        {"properties", std::move(properties)},
        {"required", std::move(required)},
        {"type", "object"}}},
      {"name", name},
  };
}

Result<json> tools_list() {
  json tools = json::array();
  for (std::string_view name : tool_names()) {
    auto described = describe_tool(name);
    if (!described) return std::unexpected(described.error());
    tools.push_back(tool_entry(name, *described));
  }
  return tools;
}

}  // namespace vlk::mcp
