// Why a tool call is refused. Each is an ordinary error value whose text is
// the message, a line feed and "  Try:   " with the hint; the client gets it
// as a tool error result (isError true), never as a JSON-RPC error. Only the
// missing program path carries a cause: the system's own error.
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/error.hpp"

namespace vlk::mcp {

// A tool call is refused while this many calls run.
inline constexpr std::size_t MAX_RUNNING_CALLS = 4;

// The hint of every refusal that the tool list answers.
inline constexpr std::string_view TOOLS_LIST_ARGUMENTS_HINT =
    "pass the arguments tools/list gives this tool, with the values it lists";

namespace tool_error {

Error unknown(std::string_view tool, std::string_view key);
Error type(std::string_view key, std::string_view expected);
Error busy();
Error no_program(Error cause);
Error nul(std::string_view key);
Error missing(std::string_view tool, std::string_view key);
Error no_deadline();
Error long_deadline(std::uint64_t timeout_s);

}  // namespace tool_error
}  // namespace vlk::mcp
