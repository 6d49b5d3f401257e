#include "app/dispatch.hpp"

#include <fmt/format.h>

#include "app/command_handlers.hpp"
#include "cli/overview.hpp"
#include "help/help_command.hpp"

namespace vlk {

Status run(Cli cli, const RunSettings& settings) {
  if (!cli.has_command()) {
    if (settings.json) return run_help(std::nullopt, true, settings.color);
    return print_overview(settings);
  }
  const std::string path = cli.command_path();
  const CommandHandler* handler = find_handler(path);
  // The handler table is checked complete against the surface table, so
  // this is a fault of the build, not of the command line.
  if (handler == nullptr) return std::unexpected(Error(fmt::format("no handler for the command `{}`", path)));
  return handler->run(cli, settings);
}

}  // namespace vlk
