// Arbitrary bytes through both readers of outside input in the MCP server.
// The first byte picks one: an even byte feeds the rest as stdin, line by
// line, to `sort_line` (envelope checks, requests, tool-call arguments up to
// the child's command line); an odd byte feeds it as what a finished child
// printed (stdout up to the first NUL byte, stderr after it) through the
// stderr relay and `reply_for_child`. Every reply the server would write must
// be one line of JSON with the JSON-RPC shape and the code its case calls
// for; a tool run must be a command line the child cannot misread; the
// relay must read the same whichever way its input is cut into reads.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/json_parse.hpp"
#include "lib/unicode.hpp"
#include "mcp/jsonrpc.hpp"
#include "mcp/requests.hpp"
#include "mcp/stderr_relay.hpp"
#include "mcp/tool_result.hpp"
#include "output/error_report.hpp"

namespace {

using json = nlohmann::json;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool is_known_code(const json& code) {
  if (!code.is_number_integer()) return false;
  for (const std::int64_t known : {vlk::mcp::PARSE_ERROR, vlk::mcp::INVALID_REQUEST, vlk::mcp::METHOD_NOT_FOUND,
                                   vlk::mcp::INVALID_PARAMS, vlk::mcp::INTERNAL_ERROR, vlk::mcp::UNSUPPORTED_VERSION})
    if (code.get<std::int64_t>() == known) return true;
  return false;
}

// The reply as the server writes it: one line, valid JSON, the JSON-RPC
// shape. Returns the reply read back from that line.
json check_reply_line(const json& message) {
  const std::string line = vlk::mcp::message_line(message);
  check(!line.empty() && line.back() == '\n');
  for (std::size_t i = 0; i + 1 < line.size(); ++i) check(static_cast<unsigned char>(line[i]) >= 0x20);
  check(vlk::is_valid_utf8(line));
  auto back = vlk::parse_json(line, {.reject_duplicate_keys = true});
  check(back.has_value() && back->is_object());
  check(back->value("jsonrpc", json()) == "2.0");
  check(back->contains("id"));
  const bool is_error = back->contains("error");
  check(is_error != back->contains("result"));
  check(back->size() == 3);
  if (is_error) {
    const json& error = (*back)["error"];
    check(error.is_object() && is_known_code(error.value("code", json())));
    check(error.contains("message") && error["message"].is_string());
  } else {
    const json& result = (*back)["result"];
    check(result.is_object() && result.value("resultType", json()) == "complete" && result.contains("_meta"));
  }
  return std::move(*back);
}

std::int64_t error_code(const json& reply) {
  if (!reply.contains("error")) return 0;
  return reply["error"]["code"].get<std::int64_t>();
}

bool is_ascii_white_space_only(std::string_view line) {
  return line.find_first_not_of(" \t\n\f\r") == std::string_view::npos;
}

// The child's argv: tool name, "--json", flag items, then "--" and the
// positional values; no item can carry a NUL, and nothing before "--" can
// be read as anything but a flag.
void check_run(const vlk::mcp::Run& run, const json& request) {
  check(run.id == request.at("id") && (run.id.is_string() || run.id.is_number()));
  check(request.at("method") == "tools/call");
  const auto& argv = run.argv;
  check(argv.size() >= 2);
  check(argv[0] == "search" || argv[0] == "sources" || argv[0] == "inspect");
  check(argv[1] == "--json");
  bool after_separator = false;
  for (std::size_t i = 2; i < argv.size(); ++i) {
    check(argv[i].find('\0') == std::string::npos);
    if (after_separator) continue;
    if (argv[i] == "--") {
      after_separator = true;
      check(i + 1 < argv.size());  // a separator only before positional values
      continue;
    }
    check(argv[i].size() > 2 && argv[i].starts_with("--"));
  }
}

void check_stdin_line(std::string_view line) {
  vlk::mcp::ToolRun outcome = vlk::mcp::sort_line(line);
  const auto parsed = vlk::parse_json(line);
  if (is_ascii_white_space_only(line)) {
    check(std::holds_alternative<vlk::mcp::Ignore>(outcome));
    return;
  }
  if (auto* reply = std::get_if<vlk::mcp::Reply>(&outcome)) {
    const json back = check_reply_line(reply->message);
    check(back == reply->message);
    const std::int64_t code = error_code(back);
    if (!parsed) {
      check(code == vlk::mcp::PARSE_ERROR && back["id"].is_null());
      return;
    }
    check(code != vlk::mcp::PARSE_ERROR);
    if (!parsed->is_object()) {
      check(code == vlk::mcp::INVALID_REQUEST && back["id"].is_null());
      return;
    }
    check(parsed->contains("id") && !parsed->contains("result") && !parsed->contains("error"));
    // The id comes back as given, or as null when it is not one an answer
    // could name.
    const json& id = parsed->at("id");
    if (back["id"].is_null()) check(code == vlk::mcp::INVALID_REQUEST || id.is_null());
    else check(back["id"] == id);
    // Past the envelope checks only a well-formed request is answered.
    if (code != vlk::mcp::INVALID_REQUEST) {
      check(id.is_string() || id.is_number());
      check(parsed->at("jsonrpc") == "2.0" && parsed->at("method").is_string());
    }
    return;
  }
  check(parsed.has_value() && parsed->is_object());
  if (auto* run = std::get_if<vlk::mcp::Run>(&outcome)) {
    check_run(*run, *parsed);
    (void)vlk::mcp::request_key(run->id);
  } else if (auto* cancel = std::get_if<vlk::mcp::Cancel>(&outcome)) {
    check(!parsed->contains("id") && parsed->at("method") == "notifications/cancelled");
    check(parsed->at("jsonrpc") == "2.0" && cancel->request_id == parsed->at("params").at("requestId"));
    (void)vlk::mcp::request_key(cancel->request_id);
  }
}

// Stdin as the line reader cuts it: up to and including each line feed,
// then what is left.
void check_stdin(std::string_view input) {
  while (!input.empty()) {
    const std::size_t feed = input.find('\n');
    const std::size_t length = feed == std::string_view::npos ? input.size() : feed + 1;
    check_stdin_line(input.substr(0, length));
    input.remove_prefix(length);
  }
}

struct RelayRead {
  std::string copied;
  std::optional<vlk::Failure> failure;
  std::deque<std::string> tail;
};

RelayRead relay_in_reads(std::string_view stderr_bytes, std::size_t read_bytes) {
  RelayRead read;
  vlk::mcp::StderrRelay relay([&read](std::string_view line) {
    // Each copy is one whole line.
    check(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1);
    check(vlk::is_valid_utf8(line));
    read.copied += line;
  });
  for (std::size_t at = 0; at < stderr_bytes.size(); at += read_bytes) relay.feed(stderr_bytes.substr(at, read_bytes));
  relay.finish();
  read.failure = relay.failure();
  read.tail = relay.tail();
  return read;
}

bool same_failure(const std::optional<vlk::Failure>& a, const std::optional<vlk::Failure>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->message == b->message && a->causes == b->causes && a->try_hint == b->try_hint);
}

constexpr int exited(int code) { return code << 8; }

void check_child_output(std::uint8_t how, std::string_view output) {
  const std::size_t nul = output.find('\0');
  const std::string_view stdout_bytes = output.substr(0, nul);
  const std::string_view stderr_bytes = nul == std::string_view::npos ? std::string_view() : output.substr(nul + 1);

  const RelayRead whole = relay_in_reads(stderr_bytes, stderr_bytes.size() + 1);
  const RelayRead cut = relay_in_reads(stderr_bytes, 1 + how % 7);
  check(whole.copied == cut.copied && same_failure(whole.failure, cut.failure) && whole.tail == cut.tail);
  check(whole.tail.size() <= vlk::mcp::STDERR_TAIL_LINES);
  for (const std::string& line : whole.tail) check(!line.empty() && line.find('\n') == std::string::npos);

  vlk::mcp::ChildReport report;
  static constexpr int STATUSES[] = {exited(0), exited(1), exited(2), 9, 11 | 0x80, exited(255), 0x7f, 15};
  report.wait_status = STATUSES[(how >> 3) % std::size(STATUSES)];
  report.stdout_bytes = std::string(stdout_bytes);
  report.failure = whole.failure;
  report.tail = whole.tail;
  const json id = how & 0x80 ? json("call") : json(7);
  const json back = check_reply_line(vlk::mcp::reply_for_child(id, report));
  check(back["id"] == id);
  const std::int64_t code = error_code(back);
  check(code == 0 || code == vlk::mcp::INTERNAL_ERROR);
  if (code != 0) return;
  const json& result = back["result"];
  check(result["content"].is_array() && result["content"].size() == 1);
  check(result["content"][0]["type"] == "text" && result["content"][0]["text"].is_string());
  check(result["structuredContent"].is_object());
  if (*report.wait_status == 0) {
    const std::string text = vlk::mcp::decoded_trimmed(stdout_bytes);
    check(result["isError"] == false && result["content"][0]["text"] == text);
    check(result["structuredContent"] == vlk::parse_json(text).value());
  } else {
    check(report.failure.has_value() && result["isError"] == true);
    check(result["structuredContent"] == vlk::failure_event(*report.failure));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Every line is parsed several times over; past this size an input only
  // shows the parser's speed, which fuzz_json covers.
  if (size > 256 * 1024) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) check_stdin(rest);
  else check_child_output(data[0], rest);
  return 0;
}
