// The command surface as the completion scripts see it: every command (the
// hidden ones too, since they run), with the options it accepts there (its
// own, the global flags, and the parser's -h/--help and -V/--version), its
// positional arguments and its subcommands. Everything is read from the
// surface table; the scripts write nothing of their own about the surface.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/surface.hpp"

namespace vlk {

// What a shell offers for an argument's value.
enum class ValueCompletion : std::uint8_t {
  None,     // a flag or counter: no value
  Choices,  // the names of a fixed list
  Files,    // paths
  Free,     // anything: nothing to offer
};

struct CompletionOption {
  char short_name = 0;  // 0: none
  std::string_view long_name;  // empty: none
  std::string_view help;
  std::string_view value_name;  // empty for flags and counters
  ValueCompletion values = ValueCompletion::None;
  std::span<const Choice> choices;
  bool delimited = false;   // one word holds several values, split at commas
  bool repeatable = false;  // may be given again (appends or counts)
  // The options this one cannot go with, as "--name" (or "-x") words.
  std::vector<std::string> excludes;

  bool takes_value() const { return values != ValueCompletion::None; }
};

struct CompletionPositional {
  std::string_view value_name;
  std::string_view help;
  ValueCompletion values = ValueCompletion::Free;
  std::span<const Choice> choices;
  bool required = false;
  bool multiple = false;  // takes every remaining word
};

struct CompletionCommand {
  std::vector<std::string_view> path;  // empty for the top level
  const CommandSpec* spec = nullptr;
  std::vector<CompletionOption> options;
  std::vector<CompletionPositional> positionals;
  std::vector<const CommandSpec*> children;

  // The path joined with single spaces ("" for the top level, "cache warm").
  std::string key() const;
};

// The top level first, then each command before its subcommands, in
// declaration order.
std::vector<CompletionCommand> completion_commands(const CommandSpec& root);

// The distinct value lists the commands use, numbered in order of first use,
// so that a script can define each list once.
struct ValueLists {
  std::vector<std::span<const Choice>> lists;
  std::size_t index_of(std::span<const Choice> list) const;
};

ValueLists value_lists(const std::vector<CompletionCommand>& commands);

// A name made of ASCII letters, digits and "_" for script identifiers.
std::string identifier(std::string_view text);

// The words that name a subcommand: its name, then every alias.
std::vector<std::string_view> command_words(const CommandSpec& command);

// The words a script offers for a subcommand: its name and visible aliases.
std::vector<std::string_view> offered_words(const CommandSpec& command);

// "-q", "--quiet": the words that give an option, short one first.
std::vector<std::string> option_words(const CompletionOption& option);

}  // namespace vlk
