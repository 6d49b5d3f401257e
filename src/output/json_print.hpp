// JSON documents on stdout: compact through a pipe, indented by two spaces on
// a terminal, then one newline, in one write through the colour-aware writer.
// Object members come out in the order the value holds them, which for
// nlohmann's default object type is sorted by key.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

// Compact JSON text laid out by two-space indentation, as on a terminal.
// The text must be valid JSON; strings are copied untouched.
std::string indent_compact_json(std::string_view compact);

// The text print_json writes for `value` (without the newline).
std::string render_json_document(const nlohmann::json& value, bool on_terminal);

// Prints a document given as compact JSON text, laid out like print_json.
Status print_json_text(ColorChoice color, std::string_view compact);

// A failed write comes back as an I/O error (a closed pipe as IoKind::BrokenPipe).
Status print_json(ColorChoice color, const nlohmann::json& value);

}  // namespace vlk
