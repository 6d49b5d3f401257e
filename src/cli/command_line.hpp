// The parsed command line as the program uses it: `Cli` holds the global
// flags and the whole parse, and names the chosen command by its path
// ("search", "cache warm"). Each command reads its own record from its level
// (cli/record_fill.hpp); the parser has already checked every value, so
// reading back cannot fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/parser.hpp"
#include "find/selection.hpp"
#include "lib/settings.hpp"

namespace vlk {

enum class Shell : std::uint8_t { Bash, Elvish, Fish, Powershell, Zsh };

std::string_view shell_name(Shell shell);

// The records of the commands whose code sits above the command line; the
// search's own record is SearchArgs (find/search_command.hpp). Every default
// comes from the surface table.
struct InspectArgs {
  std::string url;
  bool offline = false;
};
struct BenchArgs {
  std::vector<std::string> queries;
  Selection selection;
};
struct CacheWarmArgs {
  std::vector<std::string> only;
  bool dry_run = false;
};
struct CacheClearArgs {
  bool dry_run = false;
};
struct CompletionArgs {
  Shell shell = Shell::Bash;
};
struct HelpArgs {
  std::optional<std::string> topic;
};

struct Cli {
  bool quiet = false;
  std::uint8_t verbose = 0;
  bool json = false;
  ColorChoice color = ColorChoice::Auto;
  bool no_color = false;
  bool plain = false;
  bool no_progress = false;
  std::optional<std::string> cache_dir;
  std::uint64_t connect_timeout_s = DEFAULT_CONNECT_TIMEOUT_S;
  ParsedLine line;  // [top level, command?, subcommand?]

  bool has_command() const { return line.levels.size() > 1; }
  // The chosen command's names from the top ("cache warm"); empty when none.
  std::string command_path() const;
  // The innermost level, which holds the chosen command's own arguments.
  const ParsedLevel& command_level() const { return line.levels.back(); }
};

Cli read_cli(ParsedLine line);

}  // namespace vlk
