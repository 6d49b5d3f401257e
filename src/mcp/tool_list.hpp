// The entries of tools/list: for each tool its name, its command's about
// text and an input schema derived from the command's arguments (types,
// accepted values, ranges, help, defaults; lists as arrays). Built afresh on
// every request from the command-surface description.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "help/describe.hpp"
#include "lib/error.hpp"

namespace vlk::mcp {

// A default text as the JSON value of its type; a text that does not read
// as that type stays a string.
nlohmann::json typed_default(ArgType type, std::string_view text);

// The JSON schema of one argument's value.
nlohmann::json property_schema(const Arg& arg);

// {"name", "description", "inputSchema"} of one tool.
nlohmann::json tool_entry(std::string_view name, const Described& described);

// Every tool's entry in order, or the first tool that cannot be described.
Result<nlohmann::json> tools_list();

}  // namespace vlk::mcp
