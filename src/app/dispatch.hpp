// The one road from the start-up into a command: runs exactly the command
// the command line names (the overview page, or under --json the surface
// description, when it names none) and returns its outcome unchanged. It
// prints no error itself; the start-up reports what comes back.
#pragma once

#include "cli/command_line.hpp"
#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

Status run(Cli cli, const RunSettings& settings);

}  // namespace vlk
