// The parsed command line as the program uses it: `Cli` holds the global
// flags and the optional `Command`, one variant per command in declaration
// order. `read_cli` moves the values of a successful parse into it; the
// parser has already checked every value, so reading back cannot fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/parser.hpp"
#include "find/sort_order.hpp"
#include "find/selection.hpp"
#include "lib/settings.hpp"

namespace vlk {

enum class Shell : std::uint8_t { Bash, Elvish, Fish, Powershell, Zsh };

std::string_view shell_name(Shell shell);

namespace cmd {

struct Search {
  std::vector<std::string> query;
  Selection selection;
  std::size_t limit = 0;          // every default comes from the surface table
  SortOrder sort = SortOrder::Relevance;
  bool refresh = false;
  bool offline = false;
  std::uint64_t timeout_s = 0;
};
struct Sources {};
struct Inspect {
  std::string url;
  bool offline = false;
};
struct Mcp {};
struct Bench {
  std::vector<std::string> queries;
  Selection selection;
};
struct CacheInfo {};
struct CacheWarm {
  std::vector<std::string> only;
  bool dry_run = false;
};
struct CacheClear {
  bool dry_run = false;
};
using CacheCommand = std::variant<CacheInfo, CacheWarm, CacheClear>;
struct Cache {
  CacheCommand command;
};
struct Doctor {};
struct Completion {
  Shell shell = Shell::Bash;
};
struct Man {};
struct Help {
  std::optional<std::string> topic;
};

}  // namespace cmd

using Command = std::variant<cmd::Search, cmd::Sources, cmd::Inspect, cmd::Mcp, cmd::Bench, cmd::Cache, cmd::Doctor,
                             cmd::Completion, cmd::Man, cmd::Help>;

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
  std::optional<Command> command;
};

Cli read_cli(const ParsedLine& line);

// The command's name as the command line spells it ("search", "cache").
std::string_view command_name(const Command& command);

}  // namespace vlk
