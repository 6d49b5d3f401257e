// Error reports, made once at the top of the program.
//
// A run error (an Error chain from a command) becomes a `Failure`: the top
// message split at its first "\n  Try:" into headline and hint (a default
// hint pointing at the issue page when there is none) plus the causes. It is
// printed as "Error: ..." / "  Cause: ..." / "  Try:   ..." lines on stderr,
// or as one JSON error event. A chain holding a broken pipe anywhere is
// silent and exits 0: the reader went away, nothing is wrong.
//
// A usage error comes from the command-line parser as its rendered text.
// Displays (help, version) print on stdout and exit 0; errors print on stderr
// and exit 2, or under --json become one error event read from the text's
// lines ("error: " headline, "tip: " hint, other lines as causes).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

struct Failure {
  std::string message;
  std::vector<std::string> causes;  // outermost first
  std::string try_hint;             // "try" in JSON
};

// "if this keeps happening, report it at <issue page>"
std::string default_error_hint();

Failure build_error_report(const Error& error);

// {"causes":[..],"event":"error","message":..,"schema":"velkaris-events/1","try":..}
nlohmann::json failure_event(const Failure& failure);

// Prints the error (text or JSON event) on stderr; returns 0 for a chain that
// holds a broken pipe (printing nothing), else 1.
int report_run_error(const Error& error, bool json, ColorChoice color);

struct UsageError {
  enum class Kind { Help, HelpOnMissing, Version, Error } kind = Kind::Error;
  std::string rendered;  // the parser's text, styled, as it would print it
  ColorChoice color = ColorChoice::Auto;  // from the raw-argument scan
};

// The Failure the JSON form of a usage error carries, read from the lines of
// the rendered text.
Failure failure_from_usage_text(std::string_view rendered);

// Displays go to stdout and return 0, also with json; errors return 2.
int report_usage_error(const UsageError& error, bool json);

}  // namespace vlk
