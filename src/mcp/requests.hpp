// What one line of stdin comes to: a reply to write now, a tool run to
// start, a cancellation, or nothing. `sort_line` checks the line and the
// JSON-RPC envelope; `handle_request` answers a well-formed request: the
// protocol version in _meta, ping, initialize, server/discover, tools/list,
// and tools/call up to the child's command line. Neither writes, blocks or
// keeps state: a request needs no earlier initialize.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace vlk::mcp {

struct Reply {
  nlohmann::json message;
};
struct Run {
  std::vector<std::string> argv;  // after the program and the server's own flags
  nlohmann::json id;
};
struct Cancel {
  nlohmann::json request_id;
};
struct Ignore {};

using ToolRun = std::variant<Reply, Run, Cancel, Ignore>;

// One line as read, line feed included.
ToolRun sort_line(std::string_view line);

// Only Reply or Run. `params` is an object.
ToolRun handle_request(const nlohmann::json& id, std::string_view method, const nlohmann::json& params);

// The value under "requestId", or nothing.
std::optional<nlohmann::json> request_id_of(const nlohmann::json& params);

// The key of a request id in the table of running calls: its compact JSON
// text, so 7, "7" and 7.0 are three keys.
std::string request_key(const nlohmann::json& id);

}  // namespace vlk::mcp
