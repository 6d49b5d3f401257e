/*
 * Builds the JSON description of the command-line definition. surface_document wraps
 * describe_command of the root, which recurses through the subcommands and calls describe_arg for
 * each argument. Hidden arguments are left out, and only aliases marked visible are listed. An
 * empty string or an absent number becomes null, and text passes through to_valid_utf8 before it
 * enters the document.
 */
#include "help/describe.hpp"

#include "help/topics.hpp"
#include "lib/unicode.hpp"

namespace vlk {
namespace {

nlohmann::json text_or_null(std::string_view text) {
  // Empty text stands for absent, so an empty env, help, long name, about or value name comes out
  // as null rather than "".
  if (text.empty()) return nullptr;
  return to_valid_utf8(text);
}

nlohmann::json number_or_null(const std::optional<std::uint64_t>& number) {
  if (!number) return nullptr;
  return *number;
}

}  // namespace

std::string_view arg_type_name(ArgType type) {
  switch (type) {
    case ArgType::String: return "string";
    case ArgType::Integer: return "integer";
    case ArgType::Boolean: return "boolean";
    case ArgType::Count: return "count";
  }
  // Reached only with a value outside the four enumerators; such a value falls back to "string".
  return "string";
}

ArgType arg_type_of(const ArgSpec& arg) {
  // The order of the tests decides the type: a Count action wins before the value test, then any
  // argument that takes no value is boolean, and only a Whole value type gives integer.
  if (arg.action == ArgAction::Count) return ArgType::Count;
  if (!arg.takes_value()) return ArgType::Boolean;
  return arg.type == ValueType::Whole ? ArgType::Integer : ArgType::String;
}

std::optional<nlohmann::json> describe_arg(const ArgSpec& arg) {
  if (arg.hidden) return std::nullopt;
  nlohmann::json values = nlohmann::json::array();
  // A flag lists both spellings as its values, and an argument that takes a value lists its choice
  // names (possibly none). Any other argument that takes no value keeps an empty list.
  if (arg.action == ArgAction::Flag) {
    values = {"true", "false"};
  } else if (arg.takes_value()) {
    for (const Choice& choice : choices_of(arg.list)) values.push_back(choice.name);
  }
  nlohmann::json defaults = nlohmann::json::array();
  // "default" is always an array, holding zero or one entry.
  if (!arg.default_value.empty()) defaults.push_back(to_valid_utf8(arg.default_value));
  return nlohmann::json{
      {"default", defaults},
      {"env", text_or_null(arg.env)},
      {"global", arg.global},
      {"help", text_or_null(arg.help.view())},
      {"long", text_or_null(arg.long_name)},
      {"maximum", number_or_null(arg.maximum)},
      {"minimum", number_or_null(arg.minimum)},
      {"name", arg.id},
      {"positional", arg.is_positional()},
      {"repeatable", arg.action == ArgAction::Append || arg.action == ArgAction::Count},
      {"required", arg.required},
      {"short", arg.short_name == 0 ? nlohmann::json(nullptr) : nlohmann::json(std::string(1, arg.short_name))},
      {"type", arg_type_name(arg_type_of(arg))},
      {"value", arg.takes_value() ? text_or_null(arg.value_name) : nlohmann::json(nullptr)},
      {"values", values},
  };
}

nlohmann::json describe_command(const CommandSpec& command) {
  nlohmann::json aliases = nlohmann::json::array();
  for (const AliasSpec& alias : command.aliases)
    if (alias.visible) aliases.push_back(alias.name);
  nlohmann::json args = nlohmann::json::array();
  for (const ArgSpec& arg : command.args)
    if (auto described = describe_arg(arg)) args.push_back(std::move(*described));
  nlohmann::json commands = nlohmann::json::array();
  for (const CommandSpec& sub : command.commands()) commands.push_back(describe_command(sub));
  return nlohmann::json{
      {"about", text_or_null(command.about)},
      {"aliases", aliases},
      {"args", args},
      {"commands", commands},
      {"name", command.name},
  };
}

std::optional<nlohmann::json> describe_command_named(std::string_view name) {
  const CommandSpec* command = find_command(cli_command(), name);
  // An unknown name gives nothing, and help_document turns that into a null command.
  if (command == nullptr) return std::nullopt;
  return describe_command(*command);
}

nlohmann::json surface_document() {
  const CommandSpec& root = cli_command();
  return nlohmann::json{
      {"command", describe_command(root)},
      {"environment", environment_json()},
      {"exit_codes", exit_codes_json()},
      {"name", root.name},
      {"schema", "velkaris-surface/1"},
      {"version", root.version},
  };
}

}  // namespace vlk
