/*
 * Relays a child's stderr line by line: feed splits incoming bytes at line feeds and keeps a
 * trailing partial line in pending_ until more bytes or finish arrive, and handle_line copies each
 * line to the sink, records the latest failure from an error event, and keeps up to
 * STDERR_TAIL_LINES other non-empty lines.
 */
#include "mcp/stderr_relay.hpp"

#include "lib/json_parse.hpp"
#include "mcp/tool_error.hpp"
#include "mcp/tool_result.hpp"
#include "output/color.hpp"
#include "output/status.hpp"

namespace vlk::mcp {
namespace {

using json = nlohmann::json;

// The hint every usage error carries under --json; over MCP the arguments
// come from the tool list, not from --help.
constexpr std::string_view USAGE_HINT = "run with --help to see what is accepted";

std::optional<Failure> read_failure(const json& event) {
  auto message = event.find("message");
  auto causes = event.find("causes");
  auto hint = event.find("try");
  if (message == event.end() || !message->is_string()) return std::nullopt;
  if (causes == event.end() || !causes->is_array()) return std::nullopt;
  if (hint == event.end() || !hint->is_string()) return std::nullopt;
  Failure failure;
  failure.message = message->get<std::string>();
  for (const json& cause : *causes) {
    // One cause that is not a string rejects the whole event rather than dropping only that cause.
    if (!cause.is_string()) return std::nullopt;
    failure.causes.push_back(cause.get<std::string>());
  }
  failure.try_hint = hint->get<std::string>();
  if (failure.try_hint == USAGE_HINT) failure.try_hint = TOOLS_LIST_ARGUMENTS_HINT;
  return failure;
}

void write_to_stderr(std::string_view line_with_feed) {
  (void)color_writer(StdStream::Stderr, ColorChoice::Auto).write(line_with_feed);
}

}  // namespace

std::optional<Failure> failure_of_event_line(std::string_view line, bool& is_event) {
  is_event = false;
  auto value = parse_json(line);
  if (!value || !value->is_object()) return std::nullopt;
  auto schema = value->find("schema");
  if (schema == value->end() || !schema->is_string() || schema->get<std::string>() != EVENTS_SCHEMA_ID)
    return std::nullopt;
  // Set before the kind check, so every event line, error or not, stays out of the tail.
  is_event = true;
  auto event = value->find("event");
  if (event == value->end() || !event->is_string() || event->get<std::string>() != "error") return std::nullopt;
  return read_failure(*value);
}

StderrRelay::StderrRelay() : sink_(write_to_stderr) {}

void StderrRelay::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t start = 0;
  for (std::size_t newline = pending_.find('\n'); newline != std::string::npos; newline = pending_.find('\n', start)) {
    handle_line(std::string_view(pending_).substr(start, newline + 1 - start));
    start = newline + 1;
  }
  // Handled lines are erased once, after the loop; e.g. feeding "a\nb" handles "a\n" and leaves
  // "b" pending.
  pending_.erase(0, start);
}

void StderrRelay::finish() {
  if (!pending_.empty()) handle_line(pending_);
  pending_.clear();
}

void StderrRelay::handle_line(std::string_view raw) {
  const std::string line = decoded_trimmed(raw);
  sink_(line + "\n");
  bool is_event = false;
  // A later failure replaces an earlier one; an event that is not a failure leaves it unchanged.
  if (auto failure = failure_of_event_line(line, is_event)) failure_ = std::move(failure);
  if (is_event || line.empty()) return;
  // With five lines held, the next plain line pushes out the oldest.
  if (tail_.size() == STDERR_TAIL_LINES) tail_.pop_front();
  tail_.push_back(line);
}

}  // namespace vlk::mcp
