/*
 * Reads names back out of a parsed command line and fills Cli's global flags from its top level.
 */
#include "cli/command_line.hpp"

#include "cli/record_fill.hpp"
#include "cli/surface.hpp"

namespace vlk {

// Indexed by the enum's value, so the shell choice list must keep the enum's order.
std::string_view shell_name(Shell shell) { return choices_of(ValueList::Shells)[static_cast<std::size_t>(shell)].name; }

std::string Cli::command_path() const {
  std::string path;
  // Level 0 holds the global flags, so the path starts at level 1.
  for (std::size_t i = 1; i < line.levels.size(); ++i) {
    if (i > 1) path += ' ';
    path += line.levels[i].command->name;
  }
  return path;
}

Cli read_cli(ParsedLine line) {
  Cli cli;
  if (!line.levels.empty()) fill_record(cli, line.levels.front());
  cli.line = std::move(line);
  return cli;
}

}  // namespace vlk
