// Tolerant field readers over parsed JSON answers. A missing member, a null,
// an empty text or a value of the wrong kind reads as absent; nothing here
// throws. Paths are JSON Pointers (RFC 6901): "" is the value itself, any other
// pointer starts with "/", "~1" stands for "/" and "~0" for "~".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vlk {

// The value at `pointer`, or nullptr when it names nothing.
const nlohmann::json* json_find(const nlohmann::json& value, std::string_view pointer);

// A string sanitised and trimmed (absent when that leaves nothing), or a
// number as its text (json_number_text); absent for anything else.
std::optional<std::string> json_str(const nlohmann::json& value, std::string_view pointer);

// A Markdown field: read as json_str reads it, but a string keeps its line
// breaks and tabs (KeptControls::MarkdownLayout), since lists, tables,
// headings, fences and indented code are told by them; every other control
// is sanitised before the converter sees it.
std::optional<std::string> json_markdown(const nlohmann::json& value, std::string_view pointer);

// A non-negative whole number: an integer, a finite non-negative double cut
// toward zero (saturating at 2^64-1), or a string holding either.
std::optional<std::uint64_t> json_u64(const nlohmann::json& value, std::string_view pointer);

// Integers in plain decimal; doubles as their shortest round-trip digits,
// positional for decimal exponents -5..15 ("100.0", "0.00001") and
// exponential otherwise ("1e+21", "1.5e-7"). Absent for non-numbers and for
// non-finite doubles.
std::optional<std::string> json_number_text(const nlohmann::json& number);

// The layout above for one double (finite).
std::string format_double(double value);

}  // namespace vlk
