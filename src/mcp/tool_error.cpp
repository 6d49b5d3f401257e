/*
 * Builds each refusal of a tool call as an Error whose text is a message, a line feed and a Try
 * hint, so every refusal has the same shape when turned into a tool error result. Only no_program
 * keeps an earlier error, adding its text as context on top of that error.
 */
#include "mcp/tool_error.hpp"

#include <fmt/format.h>

#include "mcp/tool_description.hpp"

namespace vlk::mcp::tool_error {

Error unknown(std::string_view tool, std::string_view key) {
  return Error(fmt::format("{} has no argument `{}`\n  Try:   tools/list shows the arguments it takes", tool, key));
}

Error type(std::string_view key, std::string_view expected) {
  return Error(fmt::format("`{}` takes {}\n  Try:   tools/list shows the type of each argument", key, expected));
}

// The count in the text comes from MAX_RUNNING_CALLS, so the message follows the limit: with 4 it
// reads "4 calls are already running".
Error busy() {
  return Error(fmt::format(
      "{} calls are already running, the most vlk mcp runs at once\n  Try:   wait for one to answer, or cancel "
      "one, then call again",
      MAX_RUNNING_CALLS));
}

Error no_program(Error cause) {
  return std::move(cause).context(
      "cannot find the path of the running program\n  Try:   start vlk mcp by its full path");
}

Error nul(std::string_view key) {
  return Error(fmt::format(
      "`{}` holds a NUL character, which no command line can carry\n  Try:   pass the value without it", key));
}

Error missing(std::string_view tool, std::string_view key) {
  return Error(fmt::format("{} needs `{}`\n  Try:   {}", tool, key, TOOLS_LIST_ARGUMENTS_HINT));
}

Error no_deadline() {
  return Error(
      "timeout 0 waits for every source, and a search over MCP always has a deadline\n  Try:   pass a timeout of 1 "
      "or more seconds, or leave it out for the default");
}

// Both bounds in the text come from MCP_MAX_DEADLINE; e.g. a timeout of 400 reads "timeout 400 is
// past the 300 second deadline".
Error long_deadline(std::uint64_t timeout_s) {
  return Error(fmt::format(
      "timeout {} is past the {} second deadline a search over MCP may have\n  Try:   pass a timeout from 1 to {} "
      "seconds, or leave it out for the default",
      timeout_s, MCP_MAX_DEADLINE, MCP_MAX_DEADLINE));
}

}  // namespace vlk::mcp::tool_error
