// The command surface as one constant table: every command, alias, argument,
// value name, default, environment variable, range, value list and text,
// the record field each argument fills and the commands served over MCP.
// Everything that shows or reads the command line is derived from it: the
// parser, the command records, -h/--help, usage errors, the overview page,
// the `help` topics, the `help --json` description and the MCP tool list.
//
// The table is constexpr data made of string views and pointers to other
// constant arrays and to the functions that compose a help text on first use,
// so it is trivially destructible and safe to read from any thread, also while
// the process exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/field_binding.hpp"

namespace vlk {

// What one occurrence of an argument does.
enum class ArgAction : std::uint8_t {
  Flag,    // takes no value; true when present
  Count,   // takes no value; counts its occurrences
  Set,     // one value; may be given once
  Append,  // one value per occurrence (split at commas when delimited); adds to earlier ones
};

// How a value is read and checked.
enum class ValueType : std::uint8_t {
  None,    // flags and counters
  Text,    // any valid UTF-8 text
  Path,    // any bytes
  Whole,   // decimal digits with an optional leading "+" (and "-" where `signed_ok`)
  Choice,  // one name of a fixed list, matched exactly
};

// The fixed lists of accepted names. Lists of the program's own types come
// from their home modules (the registry, the categories), never copied here.
enum class ValueList : std::uint8_t {
  None,
  Colors,
  SortOrders,
  Categories,
  SourceIds,         // every registry id
  CatalogSourceIds,  // the ids of the catalog-searched rows
  Shells,
  HelpTopics,
};

// A help text: written out in the table, or composed on first use from facts
// that have their own home (a value list, a range, the exit codes), so that
// only the commands that show help pay for composing it. A composed text is
// kept for the life of the process, so its view stays valid like a written one.
class HelpText {
 public:
  constexpr HelpText() = default;
  constexpr HelpText(const char* written) : written_(written) {}
  constexpr HelpText(std::string_view written) : written_(written) {}
  constexpr explicit HelpText(std::string_view (*compose)()) : compose_(compose) {}

  std::string_view view() const { return compose_ != nullptr ? compose_() : written_; }
  bool empty() const { return view().empty(); }

 private:
  std::string_view written_;
  std::string_view (*compose_)() = nullptr;
};

struct ArgSpec {
  std::string_view id;  // the name a value is stored and described under
  char short_name = 0;  // 0: none
  std::string_view long_name;  // without dashes; empty: none
  std::string_view value_name;
  HelpText help;
  std::string_view long_help;  // empty: derived from `help` (and the value list)
  std::string_view default_value;  // empty: none
  std::string_view env;            // empty: none
  ArgAction action = ArgAction::Set;
  ValueType type = ValueType::Text;
  ValueList list = ValueList::None;
  std::optional<std::uint64_t> minimum;
  std::optional<std::uint64_t> maximum;
  bool signed_ok = false;      // a leading "-" parses (and then fails the range)
  bool required = false;
  bool multiple = false;       // a positional that takes every remaining word
  bool comma_delimited = false;
  bool hide_values = false;    // the definition itself hides the list
  bool hidden = false;         // not in help nor in the description
  bool long_help_only = false; // listed by --help but not by -h
  bool global = false;         // may stand after the command name too
  std::string_view conflicts_with;  // id of an argument it cannot go with
  FieldBinding field;               // where its values land (cli/record_fill.hpp)

  constexpr bool is_positional() const { return short_name == 0 && long_name.empty(); }
  constexpr bool takes_value() const { return action == ArgAction::Set || action == ArgAction::Append; }
};

struct AliasSpec {
  std::string_view name;
  bool visible = true;
};

struct CommandSpec {
  std::string_view name;
  std::span<const AliasSpec> aliases;
  std::string_view about;
  std::string_view long_about;  // empty: `about`
  std::string_view after_help;
  HelpText after_long_help;  // empty: `after_help`
  std::span<const ArgSpec> args;
  const CommandSpec* subcommands = nullptr;
  std::size_t subcommand_count = 0;
  std::string_view version;  // empty: no -V/--version
  bool hidden = false;
  bool subcommand_required = false;
  bool help_when_empty = false;
  bool mcp_tool = false;  // served by `mcp` as a tool of the same name

  constexpr std::span<const CommandSpec> commands() const { return {subcommands, subcommand_count}; }
  bool matches(std::string_view word) const;  // name or any alias, exactly
};

// One accepted name of a value list and its help text (may be empty).
struct Choice {
  std::string_view name;
  std::string_view help;
};

inline constexpr std::string_view PROGRAM_NAME = "velkaris";

// VELKARIS_CACHE_MAX_MB: the cache budget in whole megabytes, checked at
// start-up for every command.
inline constexpr std::string_view CACHE_MAX_VAR = "VELKARIS_CACHE_MAX_MB";
inline constexpr std::uint64_t CACHE_MAX_MB_MIN = 1;
inline constexpr std::uint64_t CACHE_MAX_MB_MAX = 10000;

// The whole definition: the top level "velkaris" with its global flags and
// the ten commands.
const CommandSpec& cli_command();

// The accepted names of a list, in their fixed order.
std::span<const Choice> choices_of(ValueList list);

// The top-level command whose name or alias (visible or hidden) equals `word`.
const CommandSpec* find_command(const CommandSpec& parent, std::string_view word);

// The argument of `command` with this id, or nullptr.
const ArgSpec* find_arg(const CommandSpec& command, std::string_view id);

// "--limit <N>", "-v", "<QUERY>...": how errors name an argument.
std::string display_arg(const ArgSpec& arg);

// What --help shows for an argument: its own long help when it has one;
// else its help, followed by a "Possible values:" block (names in the
// literal style) when its value list carries help texts.
std::string long_help_of(const ArgSpec& arg);

}  // namespace vlk
