// The `mcp` command: serves search, sources and inspect as MCP tools on
// stdin and stdout until the input ends (success) or stdout fails (that
// error; a closed stdout holds a broken pipe and so ends quietly). Fails
// before reading anything when the program's own path cannot be found.
#pragma once

#include "cli/command_line.hpp"
#include "lib/error.hpp"

namespace vlk {

Status run_mcp(const Cli& cli);

}  // namespace vlk
