// The commands served as MCP tools, read back from the program's own
// command-surface description each time they are needed (never cached):
// the description's JSON becomes `Described` and `Arg` records, and the
// search tool's deadline gets the bounds a search over MCP must keep.
// Failures are errors whose text says what could not be read.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "help/describe.hpp"
#include "lib/error.hpp"

namespace vlk::mcp {

// The commands the surface table marks as tools, in its order: the order of
// tools/list and the only names tools/call accepts.
std::vector<std::string_view> tool_names();
bool is_tool(std::string_view name);

// A search over MCP always has a deadline, from 1 s to this.
inline constexpr std::uint64_t MCP_MAX_DEADLINE = 300;
inline constexpr std::string_view DEADLINE_ARG = "timeout";

// Reads one command object of the description; other keys are ignored.
Result<Described> read_described(const nlohmann::json& command);

// The description of the command `name`, read back, with the search
// deadline bounded.
Result<Described> describe_tool(std::string_view name);

// The key a tool call names an argument by: its long name, else the name of
// a positional; nothing for an argument that cannot be passed over MCP.
std::optional<std::string_view> arg_key(const Arg& arg);

// A repeatable option (not positional, not a counter) takes a JSON array.
bool is_list(const Arg& arg);

}  // namespace vlk::mcp
