// A tools/call request turned into the child's command line, or refused.
// The command line is the tool name, "--json", one item per option in the
// byte order of the argument keys (a value always joined to its flag as
// "--flag=value", so no value can become a flag of its own), for a search
// without one the default deadline, then "--" and the positional values.
// Refusals are JSON-RPC errors for a malformed call and tool errors for
// arguments the tool does not take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "help/describe.hpp"
#include "lib/error.hpp"

namespace vlk::mcp {

// A call the server cannot even read as a tool call.
struct CallRefused {
  std::int64_t code = 0;
  std::string message;
};

// The child's arguments after the program path and the server's own flags.
struct ChildArgs {
  std::vector<std::string> argv;
};

// CallRefused: a JSON-RPC error; Error: a tool error result; ChildArgs: run it.
using CallTranslation = std::variant<CallRefused, Error, ChildArgs>;

CallTranslation translate_tool_call(const nlohmann::json& params);

// The command-line text of one JSON value for `arg`.
Result<std::string> arg_value_text(const Arg& arg, const nlohmann::json& value);

// The deadline rule of the search tool: the default "--timeout=N" item when
// the call gives no timeout, nothing for a timeout of 1 to 300, an error for
// 0 or more than 300.
Result<std::optional<std::string>> check_deadline(const std::vector<Arg>& args, const nlohmann::json& arguments);

}  // namespace vlk::mcp
