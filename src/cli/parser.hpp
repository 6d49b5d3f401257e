// The command-line parser: reads the words of a command line against the
// surface table (surface.hpp) and gives back the chosen command path with
// every argument's values, already checked, or a failure to report.
//
// Rules it keeps:
// - Options are looked up in the current command, then among the global
//   flags, so a global flag may stand before or after the command name.
// - "--name value", "--name=value", "-n value", "-nvalue", "-n=value" and
//   clusters of short flags ("-vvq") are read; one occurrence takes exactly
//   one value, and a word that begins with "-" is never taken as a value.
// - After "--" every word is a positional value.
// - Environment fallbacks are read only for the arguments of the chosen
//   command path, only when the argument is absent from the command line; an
//   empty variable counts as unset.
// - Help (-h short, --help long) and -V/--version (top level only) are
//   displays, reported as failures of their own kinds.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/surface.hpp"
#include "lib/decimal.hpp"
#include "lib/env.hpp"

namespace vlk {

enum class ValueOrigin : std::uint8_t { CommandLine, Environment, Default };

struct ArgValues {
  std::vector<std::string> values;  // checked texts, in order (commas already split)
  unsigned occurrences = 0;         // on the command line (counters count these)
  ValueOrigin origin = ValueOrigin::CommandLine;
};

// One level of the chosen path: the top level, a command, a subcommand.
struct ParsedLevel {
  const CommandSpec* command = nullptr;
  std::map<std::string_view, ArgValues> args;  // by id; absent when neither given, set nor defaulted
};

struct ParsedLine {
  std::vector<ParsedLevel> levels;  // [top level, command?, subcommand?]
};

struct ParseFailure {
  enum class Kind : std::uint8_t { Help, HelpOnMissing, Version, Error };
  Kind kind = Kind::Error;
  std::string rendered;  // styled text, ending with a line break
};

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

struct ParseOptions {
  std::string bin_name = "velkaris";  // shown in usage lines
  EnvLookup env = env_value;
};

// `words` are the arguments after the program path.
std::expected<ParsedLine, ParseFailure> parse_command_line(const CommandSpec& root, std::span<const std::string> words,
                                                           const ParseOptions& options);

// Checks and converts one value for `arg`: the text itself for texts and
// choices, the digits' value for whole numbers. The error is the reason shown
// after "invalid value '...' for '...': ".
struct CheckedValue {
  std::string text;
  std::optional<std::uint64_t> number;
};
std::expected<CheckedValue, std::string> check_value(const ArgSpec& arg, std::string_view text);

// read_decimal, with the error as the text a usage error shows.
std::expected<WholeNumber, std::string> parse_whole_number(std::string_view text, bool signed_ok);

}  // namespace vlk
