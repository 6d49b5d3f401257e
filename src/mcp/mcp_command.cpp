/*
 * Starts the MCP server with the running program's own path, which it runs as the child of each
 * tool call, announces the served tool names on the status line, and serves stdin until it ends or
 * fails.
 */
#include "mcp/mcp_command.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "lib/spawn.hpp"
#include "mcp/server.hpp"
#include "mcp/tool_error.hpp"
#include "mcp/tool_description.hpp"
#include "output/status.hpp"

namespace vlk {

Status run_mcp(const Cli& cli) {
  const mcp::ChildOptions options{cli.cache_dir, cli.connect_timeout_s, cli.quiet, cli.verbose};
  auto program = current_executable();
  if (!program) return std::unexpected(mcp::tool_error::no_program(program.error()));
  mcp::McpServer server(std::move(*program), options);
  status_stage(fmt::format("serving {} over MCP on stdio", fmt::join(mcp::tool_names(), ", ")));
  return server.serve(STDIN_FILENO);
}

}  // namespace vlk
