// The command surface as JSON, for scripts, agents and the MCP tool list:
// every command with its aliases, arguments and subcommands, and every
// argument with its type, value name, accepted values, defaults, range and
// environment variable. Read from the definition as declared: the help and
// version flags the parser adds are not in it, the global flags appear on
// the top level only, and the top level is "velkaris" under any name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/surface.hpp"

namespace vlk {

// The argument types, in this order; their JSON names are lower case.
enum class ArgType : std::uint8_t { String, Integer, Boolean, Count };

std::string_view arg_type_name(ArgType type);
ArgType arg_type_of(const ArgSpec& arg);

// One command read back from its description (the MCP tool list does).
struct Arg {
  std::string name;
  std::optional<std::string> long_name;
  ArgType type = ArgType::String;
  std::optional<std::string> help;
  bool positional = false;
  bool repeatable = false;
  std::vector<std::string> values;
  std::vector<std::string> default_values;
  std::optional<std::uint64_t> minimum;
  std::optional<std::uint64_t> maximum;
  bool required = false;
};

struct Described {
  std::optional<std::string> about;
  std::vector<Arg> args;
};

// The argument object of one argument; nothing for a hidden one.
std::optional<nlohmann::json> describe_arg(const ArgSpec& arg);

// The command object: about, aliases, args, commands, name.
nlohmann::json describe_command(const CommandSpec& command);

// The top-level command whose name or alias (hidden ones too) equals `name`
// exactly; nested commands are not found.
std::optional<nlohmann::json> describe_command_named(std::string_view name);

// The "velkaris-surface/1" document.
nlohmann::json surface_document();

}  // namespace vlk
