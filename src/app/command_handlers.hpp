// Every command of the surface table bound to the code that runs it, keyed by
// its path ("search", "cache warm"): each handler reads its own record from
// the parsed line and calls its command. The table is checked complete
// against the surface table by a test, so no order has to match.
#pragma once

#include <span>
#include <string_view>

#include "cli/command_line.hpp"
#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

struct CommandHandler {
  std::string_view path;  // the command's names from the top, joined by spaces
  Status (*run)(const Cli& cli, const RunSettings& settings);
};

std::span<const CommandHandler> command_handlers();

// The handler of the command at `path`, or nullptr.
const CommandHandler* find_handler(std::string_view path);

}  // namespace vlk
