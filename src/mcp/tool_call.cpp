/*
 * Turns a tools/call request into the child's argument list: translate_tool_call checks the tool
 * name and the arguments object, describe_tool gives the tool's arguments, and build_argv maps
 * each member to flags after the tool name and --json, with positional values last behind --. A
 * bad name or arguments shape is a CallRefused protocol error; a problem with a value is an Error,
 * answered as a tool result.
 */
#include "mcp/tool_call.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "mcp/jsonrpc.hpp"
#include "mcp/tool_error.hpp"
#include "mcp/tool_description.hpp"

namespace vlk::mcp {
namespace {

using json = nlohmann::json;

// A Count argument repeats its flag at most this often: 3 gives three copies, 256 is refused.
constexpr std::uint64_t MAX_COUNT = 255;

std::string_view single_type_text(ArgType type) {
  switch (type) {
    case ArgType::String: return "a string";
    case ArgType::Boolean: return "true or false";
    case ArgType::Integer:
    case ArgType::Count: return "an integer";
  }
  return "a string";
}

std::string_view list_type_text(ArgType type) {
  switch (type) {
    case ArgType::Integer: return "a list of integers";
    // A repeatable Count is still one integer, the number of times its flag repeats.
    case ArgType::Count: return "an integer";
    case ArgType::String:
    case ArgType::Boolean: return "a list of strings";
  }
  return "a list of strings";
}

std::string_view expected_text(const Arg& arg) {
  // A positional takes one value per item, so even a repeatable one is described by its single
  // type.
  return arg.repeatable && !arg.positional ? list_type_text(arg.type) : single_type_text(arg.type);
}

std::string_view key_of(const Arg& arg) { return arg.long_name ? std::string_view(*arg.long_name) : arg.name; }

std::optional<std::uint64_t> non_negative_integer(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Floats, even 2.0, and negative integers give nothing.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  return std::nullopt;
}

const Arg* arg_named(const std::vector<Arg>& args, std::string_view key) {
  for (const Arg& arg : args) {
    // A long name, when present, is the only way to name an argument; an option without one can
    // never be named.
    if (arg.long_name ? *arg.long_name == key : (arg.positional && arg.name == key)) return &arg;
  }
  return nullptr;
}

std::string flag_text(std::string_view key) { return fmt::format("--{}", key); }
std::string flag_with_value(std::string_view key, std::string_view value) { return fmt::format("--{}={}", key, value); }

// The option items (or positional value) of one member of the arguments.
Status add_argument(const Arg& arg, std::string_view key, const json& value, std::vector<std::string>& argv,
                    std::vector<std::string>& positionals) {
  if (arg.positional) {
    auto text = arg_value_text(arg, value);
    if (!text) return std::unexpected(text.error());
    positionals.push_back(std::move(*text));
    return {};
  }
  // false adds nothing and true adds the bare flag; a non-boolean value falls through to the
  // checks below and ends in a type error.
  if (arg.type == ArgType::Boolean && value.is_boolean()) {
    if (value.get<bool>()) argv.push_back(flag_text(key));
    return {};
  }
  // 0 adds nothing; a float, a negative number or one above MAX_COUNT is a type error.
  if (arg.type == ArgType::Count && value.is_number()) {
    const auto count = non_negative_integer(value);
    if (!count || *count > MAX_COUNT) return std::unexpected(tool_error::type(key, "an integer"));
    for (std::uint64_t i = 0; i < *count; ++i) argv.push_back(flag_text(key));
    return {};
  }
  if (is_list(arg)) {
    if (!value.is_array()) return std::unexpected(tool_error::type(key, list_type_text(arg.type)));
    // Each element becomes its own item, so [1,2] for an integer list n gives --n=1 --n=2.
    for (const json& element : value) {
      auto text = arg_value_text(arg, element);
      if (!text) return std::unexpected(text.error());
      argv.push_back(flag_with_value(key, *text));
    }
    return {};
  }
  auto text = arg_value_text(arg, value);
  if (!text) return std::unexpected(text.error());
  argv.push_back(flag_with_value(key, *text));
  return {};
}

Result<std::vector<std::string>> build_argv(std::string_view tool, const Described& described, const json& arguments) {
  std::vector<std::string> argv = {std::string(tool), "--json"};
  std::vector<std::string> positionals;
  // Members come in ascending key order, as nlohmann::json keeps objects sorted, and the first
  // unknown or bad one ends the call.
  for (const auto& [key, value] : arguments.items()) {
    const Arg* arg = arg_named(described.args, key);
    if (arg == nullptr) return std::unexpected(tool_error::unknown(tool, key));
    if (auto added = add_argument(*arg, key, value, argv, positionals); !added) return std::unexpected(added.error());
  }
  for (const Arg& arg : described.args) {
    // Required arguments are checked after every given member, so a bad value is reported before a
    // missing one.
    if (arg.required && !arguments.contains(key_of(arg)))
      return std::unexpected(tool_error::missing(tool, key_of(arg)));
  }
  // Only search has a deadline check; a given deadline stays its own flag, and only an absent one
  // adds the declared default.
  if (tool == "search") {
    auto deadline = check_deadline(described.args, arguments);
    if (!deadline) return std::unexpected(deadline.error());
    if (*deadline) argv.push_back(std::move(**deadline));
  }
  if (!positionals.empty()) {
    // -- keeps a positional value that starts with a dash from being read as an option.
    argv.emplace_back("--");
    std::move(positionals.begin(), positionals.end(), std::back_inserter(argv));
  }
  return argv;
}

}  // namespace

Result<std::string> arg_value_text(const Arg& arg, const json& value) {
  if (arg.type == ArgType::Integer) {
    if (auto number = non_negative_integer(value)) return std::to_string(*number);
  } else if (arg.type == ArgType::String && value.is_string()) {
    std::string text = value.get<std::string>();
    // A NUL cannot pass inside a command-line item, so such a string is refused.
    if (text.find('\0') != std::string::npos) return std::unexpected(tool_error::nul(key_of(arg)));
    return text;
  }
  return std::unexpected(tool_error::type(key_of(arg), expected_text(arg)));
}

Result<std::optional<std::string>> check_deadline(const std::vector<Arg>& args, const json& arguments) {
  auto given = arguments.find(DEADLINE_ARG);
  if (given != arguments.end()) {
    const auto timeout_s = non_negative_integer(*given);
    // In build_argv the value's type was already checked by add_argument, so only 0 and values
    // above MCP_MAX_DEADLINE are refused here.
    if (timeout_s && *timeout_s == 0) return std::unexpected(tool_error::no_deadline());
    if (timeout_s && *timeout_s > MCP_MAX_DEADLINE) return std::unexpected(tool_error::long_deadline(*timeout_s));
    return std::optional<std::string>{};
  }
  for (const Arg& arg : args) {
    if (arg.long_name != DEADLINE_ARG) continue;
    // When absent, the first declared default is passed as its flag; with no default the child
    // gets none.
    if (arg.default_values.empty()) return std::optional<std::string>{};
    return std::optional<std::string>{flag_with_value(DEADLINE_ARG, arg.default_values.front())};
  }
  return std::optional<std::string>{};
}

CallTranslation translate_tool_call(const json& params) {
  auto name = params.find("name");
  if (name == params.end() || !name->is_string()) return CallRefused{INVALID_PARAMS, "tools/call names a tool"};
  const std::string tool = name->get<std::string>();
  if (!is_tool(tool))
    return CallRefused{INVALID_PARAMS, fmt::format("Unknown tool: {}", tool)};
  json arguments = json::object();
  if (auto given = params.find("arguments"); given != params.end() && !given->is_null()) {
    if (!given->is_object()) return CallRefused{INVALID_PARAMS, "tool arguments are a JSON object"};
    arguments = *given;
  }
  auto described = describe_tool(tool);
  if (!described) return described.error();
  auto argv = build_argv(tool, *described, arguments);
  if (!argv) return argv.error();
  return ChildArgs{std::move(*argv)};
}

}  // namespace vlk::mcp
