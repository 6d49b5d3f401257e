// Text normalisers applied to everything a source sends before it becomes a
// field of a Dataset or part of a message. All functions are pure, keep no
// state, never fail and may run on any thread. Input need not be valid UTF-8:
// ill-formed bytes read as U+FFFD, so every text returned here is valid UTF-8
// (normalize_date and normalize_doi return slices of their input or ASCII).
// Character classes (white space, control, invisible format, alphabetic) are
// those of lib/unicode.hpp; to trim is to remove white space at both ends.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vlk {

// Removes tags, decodes entities (numeric ones and every HTML 4 name, case
// sensitive), turns control characters into white space, drops invisible
// format characters, collapses white space runs into one U+0020 and trims.
std::string clean_text(std::string_view text);

// clean_text, then cut to at most `max_chars` characters at the last space,
// trailing ":;,." removed and "..." appended. Absent when the cleaned text is
// empty.
std::optional<std::string> truncate_text(std::string_view text, std::size_t max_chars);

// Which control characters sanitize_text keeps: none, or the line feeds,
// carriage returns and tabs by which Markdown tells its blocks (line endings
// and indentation), for a text that goes to the Markdown converter first.
enum class KeptControls { None, MarkdownLayout };

// Control characters (but those kept) become U+0020, invisible format
// characters vanish; nothing else changes (no trimming, no collapsing).
std::string sanitize_text(std::string_view text, KeptControls kept = KeptControls::None);
std::string sanitize_string(std::string text);

// "YYYY-MM-DD..." -> its first ten characters; "YYYYMMDD" -> "YYYY-MM-DD";
// any other present text unchanged; absent stays absent.
std::optional<std::string> normalize_date(std::optional<std::string> text);

// The lower-cased DOI ("10.<digits and dots>/<suffix>") found in the text.
std::optional<std::string> normalize_doi(std::string_view text);

// The text without white space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace vlk
