/*
 * Turns the end of a tool call's child process into the JSON-RPC reply. reply_for_child first
 * checks that the wait and the read worked, then splits on the wait status. A zero exit goes to
 * success_or_error, which requires stdout to be one JSON object. Any other end goes to
 * failed_child, which prefers the child's last error event and otherwise reports the exit status
 * and stderr tail as an internal error. tool_failure_result also serves calls refused before any
 * child runs.
 */
#include "mcp/tool_result.hpp"

#include <sys/wait.h>

#include <csignal>

#include <fmt/format.h>

#include "lib/json_parse.hpp"
#include "lib/unicode.hpp"
#include "mcp/jsonrpc.hpp"

namespace vlk::mcp {
namespace {

using json = nlohmann::json;

// MCP tool content: one text item holding the whole text.
json text_content(std::string text) { return json::array({{{"text", std::move(text)}, {"type", "text"}}}); }

// E.g. message m, one cause c and hint h give "Error: m", then a line "  Cause: c", then a line "
// Try:   h". With no causes, the Try line follows the message directly.
std::string failure_text(const Failure& failure) {
  std::string text = "Error: " + failure.message + "\n";
  for (const std::string& cause : failure.causes) text += "  Cause: " + cause + "\n";
  text += "  Try:   " + failure.try_hint;
  return decoded_trimmed(text);
}

// Only these names are known. Any other number gives null, and exit_status_text then prints the
// number alone.
const char* signal_name(int signal_number) {
  switch (signal_number) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    case SIGILL: return "SIGILL";
    case SIGTRAP: return "SIGTRAP";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGKILL: return "SIGKILL";
    case SIGUSR1: return "SIGUSR1";
    case SIGSEGV: return "SIGSEGV";
    case SIGUSR2: return "SIGUSR2";
    case SIGPIPE: return "SIGPIPE";
    case SIGALRM: return "SIGALRM";
    case SIGTERM: return "SIGTERM";
    case SIGCHLD: return "SIGCHLD";
    case SIGCONT: return "SIGCONT";
    case SIGSTOP: return "SIGSTOP";
    case SIGTSTP: return "SIGTSTP";
    case SIGTTIN: return "SIGTTIN";
    case SIGTTOU: return "SIGTTOU";
    case SIGURG: return "SIGURG";
    case SIGXCPU: return "SIGXCPU";
    case SIGXFSZ: return "SIGXFSZ";
    case SIGVTALRM: return "SIGVTALRM";
    case SIGPROF: return "SIGPROF";
    case SIGWINCH: return "SIGWINCH";
    case SIGIO: return "SIGIO";
    case SIGSYS: return "SIGSYS";
    default: return nullptr;
  }
}

// The same trimmed text goes into content and, parsed, into structuredContent, so both show one
// output. Empty output, text that does not parse and JSON that is not an object are internal
// errors, not tool errors.
json success_or_error(const json& id, const std::string& stdout_bytes) {
  const std::string text = decoded_trimmed(stdout_bytes);
  if (text.empty()) {
    // What JSON readers commonly say of nothing at all; the line and column
    // of the end of an empty text.
    return jsonrpc_error(id, INTERNAL_ERROR,
                         "the command printed no JSON object: EOF while parsing a value at line 1 column 0");
  }
  auto document = parse_json(text);
  if (!document) return jsonrpc_error(id, INTERNAL_ERROR, "the command printed no JSON object: " + document.error());
  if (!document->is_object())
    return jsonrpc_error(id, INTERNAL_ERROR, "the command printed JSON that is not an object");
  return jsonrpc_result(
      id, {{"content", text_content(text)}, {"isError", false}, {"structuredContent", std::move(*document)}});
}

json failed_child(const json& id, const ChildReport& report, int wait_status) {
  // An error event from the child makes a tool error result: a normal result with isError true,
  // not a JSON-RPC error.
  if (report.failure) return jsonrpc_result(id, tool_failure_result(*report.failure));
  std::string message = fmt::format("the command exited with {} and no error event", exit_status_text(wait_status));
  // The stderr lines are appended oldest first, one per line, after the exit status text.
  if (!report.tail.empty()) {
    message += "; its stderr ended with:";
    for (const std::string& line : report.tail) message += "\n" + line;
  }
  return jsonrpc_error(id, INTERNAL_ERROR, message);
}

}  // namespace

json tool_failure_result(const Failure& failure) {
  return {{"content", text_content(failure_text(failure))},
          {"isError", true},
          {"structuredContent", failure_event(failure)}};
}

json tool_error_result(const Error& error) { return tool_failure_result(build_error_report(error)); }

json reply_for_child(const json& id, const ChildReport& report) {
  // A failed wait or read is checked before the status, since the status or output is then not
  // usable.
  if (!report.wait_status)
    return jsonrpc_error(id, INTERNAL_ERROR, "cannot wait for the command: " + report.wait_status.error());
  if (report.read_error)
    return jsonrpc_error(id, INTERNAL_ERROR, "cannot read what the command printed: " + *report.read_error);
  const int status = *report.wait_status;
  // Only a normal exit with status 0 counts as success; a nonzero exit or a signal goes to
  // failed_child.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return success_or_error(id, report.stdout_bytes);
  return failed_child(id, report, status);
}

// E.g. a normal exit with 2 gives "exit status: 2". A status that is neither an exit nor a signal,
// such as a stopped child, gives the raw number.
std::string exit_status_text(int wait_status) {
  if (WIFEXITED(wait_status)) return fmt::format("exit status: {}", WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) {
    const int number = WTERMSIG(wait_status);
    std::string text = fmt::format("signal: {}", number);
    if (const char* name = signal_name(number)) text += fmt::format(" ({})", name);
    if (WCOREDUMP(wait_status)) text += " (core dumped)";
    return text;
  }
  return fmt::format("wait status: {}", wait_status);
}

// After repairing the bytes into UTF-8, walks the text one code point at a time. `end` keeps the
// offset just past the last code point that is not white space, and the text is cut there, so text
// of only white space becomes empty.
std::string decoded_trimmed(std::string_view bytes) {
  std::string text = to_valid_utf8(bytes);
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = decode_utf8(text, pos);
    if (!is_white_space(c)) end = pos;
  }
  text.resize(end);
  return text;
}

}  // namespace vlk::mcp
