// The one reply of a tool call whose child has ended: the child's JSON
// object as the result on a zero exit, its error event as a tool error
// result otherwise, and a JSON-RPC error (-32603) when neither can be had.
// Also the tool error result itself, which refused calls use too.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/error.hpp"
#include "output/error_report.hpp"

namespace vlk::mcp {

// What the server learnt from one finished child.
struct ChildReport {
  // The wait status, or the text of the wait's failure.
  std::expected<int, std::string> wait_status = 0;
  // Set when the child's output could not be read; the rest is then empty.
  std::optional<std::string> read_error;
  std::string stdout_bytes;
  std::optional<Failure> failure;  // its last error event
  std::deque<std::string> tail;    // its last plain stderr lines, oldest first
};

// {"content":[{"type":"text","text":...}],"isError":true,"structuredContent":<error event>}
nlohmann::json tool_failure_result(const Failure& failure);
nlohmann::json tool_error_result(const Error& error);

// The whole JSON-RPC reply to the call `id`.
nlohmann::json reply_for_child(const nlohmann::json& id, const ChildReport& report);

// "exit status: N", or "signal: N (SIGNAME)" with " (core dumped)".
std::string exit_status_text(int wait_status);

// Bytes as UTF-8 (ill-formed sequences become U+FFFD) without trailing
// Unicode white space.
std::string decoded_trimmed(std::string_view bytes);

}  // namespace vlk::mcp
