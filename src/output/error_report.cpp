/*
 * Turns errors into the Failure shape and prints it, either as text lines through the colour-aware
 * stderr writer or as one JSON error event. build_error_report serves both forms of a run error.
 * failure_from_usage_text rebuilds the same shape from the parser's rendered text, so the JSON
 * form of a usage error matches a run error's. Exit codes are returned to the caller instead of
 * ending the process.
 */
#include "output/error_report.hpp"

#include <optional>

#include <fmt/format.h>

#include "build_info.hpp"
#include "lib/lines.hpp"
#include "lib/text.hpp"
#include "output/color.hpp"
#include "output/status.hpp"
#include "output/style.hpp"

namespace vlk {
namespace {

// The split point between headline and hint; only the first occurrence counts, so any later one
// stays inside the hint.
constexpr std::string_view HINT_MARKER = "\n  Try:";
constexpr std::string_view USAGE_HINT = "run with --help to see what is accepted";

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

void write_text_report(const Failure& failure, ColorChoice color) {
  const ColorWriter writer = color_writer(StdStream::Stderr, color);
  // Each line is its own write, and the report stops at the first failed write so a closed stderr
  // is not written again.
  if (!writer.write(fmt::format("{} {}\n", ERROR_STYLE.paint("Error:"), failure.message))) return;
  for (const std::string& cause : failure.causes)
    if (!writer.write(fmt::format("  Cause: {}\n", cause))) return;
  (void)writer.write(fmt::format("  Try:   {}\n", failure.try_hint));
}

void write_error_event(const Failure& failure) {
  (void)color_writer(StdStream::Stderr, ColorChoice::Auto).write(event_line(failure_event(failure)));
}

}  // namespace

std::string default_error_hint() { return fmt::format("if this keeps happening, report it at {}", PROJECT_ISSUES_URL); }

Failure build_error_report(const Error& error) {
  Failure failure;
  const std::string& top = error.message();
  // For example, "open failed\n  Try: check the path" gives the message "open failed" and the hint
  // "check the path" after trimming.
  const std::size_t marker = top.find(HINT_MARKER);
  if (marker == std::string::npos) {
    failure.message = top;
    failure.try_hint = default_error_hint();
  } else {
    failure.message = top.substr(0, marker);
    failure.try_hint = std::string(trim_white_space(std::string_view(top).substr(marker + HINT_MARKER.size())));
  }
  const auto& links = error.links();
  // Link 0 is the top error, whose text is already the message, so causes start at link 1; a
  // one-link chain has no causes.
  for (std::size_t i = 1; i < links.size(); ++i) failure.causes.push_back(links[i].text);
  return failure;
}

nlohmann::json failure_event(const Failure& failure) {
  nlohmann::json event = event_object("error", failure.message);
  event["causes"] = failure.causes;
  event["try"] = failure.try_hint;
  return event;
}

int report_run_error(const Error& error, bool json, ColorChoice color) {
  // Checked before anything is built, so a broken pipe prints nothing and exits 0.
  if (error.has_broken_pipe()) return 0;
  const Failure failure = build_error_report(error);
  if (json) write_error_event(failure);
  else write_text_report(failure, color);
  return 1;
}

Failure failure_from_usage_text(std::string_view rendered) {
  const std::string plain = strip_escapes(rendered);
  // Every line is trimmed before use, which also drops the '\r' of a CRLF end.
  const std::vector<std::string_view> lines = split_lines(plain);
  Failure failure;
  std::optional<std::string> tip;
  std::size_t index = 0;
  while (index < lines.size() && trim_white_space(lines[index]).empty()) ++index;
  if (index < lines.size()) {
    std::string_view headline = trim_white_space(lines[index]);
    if (starts_with(headline, "error: ")) headline.remove_prefix(7);
    failure.message = std::string(headline);
    for (++index; index < lines.size(); ++index) {
      const std::string_view line = trim_white_space(lines[index]);
      // The parser's Usage and "For more information" lines are dropped. Each tip line replaces
      // the one before, so the last tip wins.
      if (line.empty() || starts_with(line, "Usage:") || starts_with(line, "For more information")) continue;
      if (starts_with(line, "tip: ")) tip = std::string(line.substr(5));
      else failure.causes.emplace_back(line);
    }
  }
  // Without a tip line the fixed usage hint is used; an all-blank text also leaves the message
  // empty.
  failure.try_hint = tip.value_or(std::string(USAGE_HINT));
  return failure;
}

int report_usage_error(const UsageError& error, bool json) {
  // Help, help-on-missing and version always print as text, even under --json.
  const bool display = error.kind != UsageError::Kind::Error;
  if (!json || display) {
    std::string text = error.rendered;
    // A final newline is added only when it is missing.
    if (!text.empty() && text.back() != '\n') text += '\n';
    (void)color_writer(display ? StdStream::Stdout : StdStream::Stderr, error.color).write(text);
    return display ? 0 : 2;
  }
  write_error_event(failure_from_usage_text(error.rendered));
  return 2;
}

}  // namespace vlk
