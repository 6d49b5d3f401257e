/*
 * Reads the program's command-surface description, a JSON tree, into Described and Arg records,
 * and answers which commands are MCP tools. Small typed readers each look up one key and turn a
 * missing key or a value of the wrong JSON type into an Error naming the field or the value found.
 * read_arg chains these readers over one Arg, and read_described runs read_arg over the args
 * array. describe_tool reads a command's description afresh on each call and, for the search
 * command only, narrows its deadline argument to 1 through MCP_MAX_DEADLINE seconds.
 */
#include "mcp/tool_description.hpp"

#include <fmt/format.h>

#include <functional>

namespace vlk::mcp {
namespace {

using json = nlohmann::json;

// The reader's error texts follow the usual wording of typed JSON readers,
// so a fault in the description reads the same whichever field it hits.
std::string kind_of(const json& value) {
  // Names the found value for error texts, e.g. the integer 7 gives "integer `7`" and the string x
  // gives "string \"x\"". Arrays are "sequence" and every remaining type, objects included, falls
  // to "map".
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", value.dump());
    case json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    case json::value_t::string: return fmt::format("string \"{}\"", value.get<std::string>());
    case json::value_t::array: return "sequence";
    default: return "map";
  }
}

Error invalid_type(const json& value, std::string_view expected) {
  return Error(fmt::format("invalid type: {}, expected {}", kind_of(value), expected));
}

// Only presence is checked here; callers check the type. The pointer refers into `object`, so it
// is valid only while that JSON value lives.
Result<const json*> member(const json& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end()) return std::unexpected(Error(fmt::format("missing field `{}`", key)));
  return &*found;
}

// A missing key and an explicit null both read as absent; any other non-string value is an error.
Result<std::optional<std::string>> optional_text(const json& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::optional<std::string>{};
  if (!found->is_string()) return std::unexpected(invalid_type(*found, "a string"));
  return std::optional<std::string>{found->get<std::string>()};
}

// Accepts an unsigned number or a signed integer that is zero or more. A negative integer or any
// floating point value, e.g. -1 or 2.5, is refused as not a u64.
Result<std::optional<std::uint64_t>> optional_number(const json& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::optional<std::uint64_t>{};
  if (!found->is_number_unsigned() && !(found->is_number_integer() && found->get<std::int64_t>() >= 0))
    return std::unexpected(invalid_type(*found, "u64"));
  return std::optional<std::uint64_t>{found->get<std::uint64_t>()};
}

// Unlike the optional readers, a missing key is an error here, and a null counts as the wrong
// type.
Result<bool> flag(const json& object, std::string_view key) {
  auto found = member(object, key);
  if (!found) return std::unexpected(found.error());
  if (!(*found)->is_boolean()) return std::unexpected(invalid_type(**found, "a boolean"));
  return (*found)->get<bool>();
}

Result<std::string> text(const json& object, std::string_view key) {
  auto found = member(object, key);
  if (!found) return std::unexpected(found.error());
  if (!(*found)->is_string()) return std::unexpected(invalid_type(**found, "a string"));
  return (*found)->get<std::string>();
}

// Fails on the first element that is not a string; an empty array gives an empty list.
Result<std::vector<std::string>> texts(const json& object, std::string_view key) {
  auto found = member(object, key);
  if (!found) return std::unexpected(found.error());
  if (!(*found)->is_array()) return std::unexpected(invalid_type(**found, "a sequence"));
  std::vector<std::string> out;
  for (const json& element : **found) {
    if (!element.is_string()) return std::unexpected(invalid_type(element, "a string"));
    out.push_back(element.get<std::string>());
  }
  return out;
}

// Compares the type text with the name of each of the four ArgType values; any other text is
// reported as an unknown variant.
Result<ArgType> arg_type(const json& object) {
  auto name = text(object, "type");
  if (!name) return std::unexpected(name.error());
  for (ArgType type : {ArgType::String, ArgType::Integer, ArgType::Boolean, ArgType::Count})
    if (arg_type_name(type) == *name) return type;
  return std::unexpected(
      Error(fmt::format("unknown variant `{}`, expected one of `string`, `integer`, `boolean`, `count`", *name)));
}

// Assigns each field in declaration order; the first failure wins.
Result<Arg> read_arg(const json& object) {
  if (!object.is_object()) return std::unexpected(invalid_type(object, "struct Arg"));
  Arg arg;
  std::optional<Error> failure;
  // Every reader call runs before take sees its result, but once a failure is held later results
  // are dropped. The error returned is therefore that of the first field, in the order below, that
  // failed.
  auto take = [&](auto result, auto& field) {
    if (failure) return;
    if (result) {
      field = std::move(*result);
    } else {
      failure = result.error();
    }
  };
  take(text(object, "name"), arg.name);
  take(optional_text(object, "long"), arg.long_name);
  take(arg_type(object), arg.type);
  take(optional_text(object, "help"), arg.help);
  take(flag(object, "positional"), arg.positional);
  take(flag(object, "repeatable"), arg.repeatable);
  take(texts(object, "values"), arg.values);
  take(texts(object, "default"), arg.default_values);
  take(optional_number(object, "minimum"), arg.minimum);
  take(optional_number(object, "maximum"), arg.maximum);
  take(flag(object, "required"), arg.required);
  if (failure) return std::unexpected(*failure);
  return arg;
}

}  // namespace

// The about text is read before args, so a bad about is reported even when args is also bad. The
// first bad element of args ends the read.
Result<Described> read_described(const json& command) {
  if (!command.is_object()) return std::unexpected(invalid_type(command, "struct Described"));
  Described described;
  auto about = optional_text(command, "about");
  if (!about) return std::unexpected(about.error());
  described.about = std::move(*about);
  auto args = member(command, "args");
  if (!args) return std::unexpected(args.error());
  if (!(*args)->is_array()) return std::unexpected(invalid_type(**args, "a sequence"));
  for (const json& element : **args) {
    auto arg = read_arg(element);
    if (!arg) return std::unexpected(arg.error());
    described.args.push_back(std::move(*arg));
  }
  return described;
}

std::vector<std::string_view> tool_names() {
  std::vector<std::string_view> names;
  for (const CommandSpec& command : cli_command().commands())
    if (command.mcp_tool) names.push_back(command.name);
  return names;
}

// Because of the exact name comparison, a command found under any other spelling is not taken as a
// tool, even when it is marked as one.
bool is_tool(std::string_view name) {
  const CommandSpec* command = find_command(cli_command(), name);
  return command != nullptr && command->mcp_tool && command->name == name;
}

Result<Described> describe_tool(std::string_view name) {
  auto description = describe_command_named(name);
  // An empty description means there is no such command; that becomes an error naming it.
  if (!description) return fail(fmt::format("no `{}` command to describe", name));
  auto described = read_described(*description);
  if (!described) return described;
  // Only search gets these bounds. An argument matches by its long name, or by its name when it
  // has no long name, so an argument named timeout with some other long name is left alone. The
  // bounds then appear in the tool's schema as minimum and maximum.
  if (name == "search") {
    for (Arg& arg : described->args) {
      if (arg.long_name.value_or(arg.name) != DEADLINE_ARG) continue;
      arg.minimum = 1;
      arg.maximum = MCP_MAX_DEADLINE;
    }
  }
  return described;
}

std::optional<std::string_view> arg_key(const Arg& arg) {
  if (arg.long_name) return *arg.long_name;
  if (arg.positional) return arg.name;
  return std::nullopt;
}

bool is_list(const Arg& arg) { return arg.repeatable && !arg.positional && arg.type != ArgType::Count; }

}  // namespace vlk::mcp
