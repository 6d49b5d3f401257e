/*
 * Splits an envelope's value list into the byte ranges of its records so that they can be parsed
 * apart. scan_layout dispatches on the first non-space byte to the object or array form. Both
 * forms hand the list's opening bracket to scan_list, which walks the elements with skip_value.
 * skip_value uses skip_string to jump over strings, so brackets inside them are not counted.
 */
#include "cache/list_layout.hpp"

#include <cstring>

namespace vlk::entry_stream_detail {
namespace {

// Finds where the records of the value list begin and end without checking
// anything: every piece it cuts out is parsed strictly afterwards, so a text
// that is not well-formed is rejected whatever the scan made of it. Anything
// unexpected gives up (the whole text is then read in one part).

constexpr std::size_t NONE = std::string_view::npos;

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && is_json_space(text[i])) ++i;
  return i;
}

// `i` is at an opening quote; the position after the closing one.
std::size_t skip_string(std::string_view text, std::size_t i) {
  const char* data = text.data();
  std::size_t from = i + 1;
  for (;;) {
    const void* quote = std::memchr(data + from, '"', text.size() - from);
    if (quote == nullptr) return NONE;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
    std::size_t backslashes = 0;
    while (at - backslashes > i + 1 && data[at - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return at + 1;
    from = at + 1;
  }
}

std::size_t skip_value(std::string_view text, std::size_t i) {
  if (i >= text.size()) return NONE;
  const char first = text[i];
  if (first == '"') return skip_string(text, i);
  if (first == '{' || first == '[') {
    // Starts at 0 and rises on the opening bracket itself, so for {"a":[1]} the depth goes 1, 2,
    // 1, 0 and the position after the last brace is returned.
    std::size_t depth = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '"') {
        i = skip_string(text, i);
        if (i == NONE) return NONE;
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return NONE;
  }
  const std::size_t start = i;
  while (i < text.size() && !is_json_space(text[i]) && std::strchr(",]}:{[\"", text[i]) == nullptr) ++i;
  return i == start ? NONE : i;
}

bool scan_list(std::string_view text, std::size_t i, ListLayout& layout) {
  layout.list_begin = i;
  i = skip_space(text, i + 1);
  if (i < text.size() && text[i] == ']') {
    layout.list_end = i + 1;
    return true;
  }
  for (;;) {
    const std::size_t end = skip_value(text, i);
    if (end == NONE) return false;
    // Each element is stored as [start, end) offsets into the text.
    layout.elements.emplace_back(i, end);
    i = skip_space(text, end);
    if (i >= text.size()) return false;
    if (text[i] == ']') {
      layout.list_end = i + 1;
      return true;
    }
    if (text[i] != ',') return false;
    i = skip_space(text, i + 1);
  }
}

std::optional<ListLayout> scan_object_form(std::string_view text, std::size_t i) {
  ListLayout layout;
  bool found = false;
  i = skip_space(text, i + 1);
  for (;;) {
    if (i >= text.size() || text[i] != '"') return std::nullopt;
    const std::size_t name_end = skip_string(text, i);
    if (name_end == NONE) return std::nullopt;
    // The name without its two quotes.
    const std::string_view name = text.substr(i + 1, name_end - i - 2);
    // A name written with escapes is left to the one-part reading.
    if (name.find('\\') != std::string_view::npos) return std::nullopt;
    i = skip_space(text, name_end);
    if (i >= text.size() || text[i] != ':') return std::nullopt;
    i = skip_space(text, i + 1);
    if (name == "value") {
      // A second value member, or one that is not a list, gives up.
      if (found || i >= text.size() || text[i] != '[' || !scan_list(text, i, layout)) return std::nullopt;
      found = true;
      i = layout.list_end;
    } else {
      i = skip_value(text, i);
      if (i == NONE) return std::nullopt;
    }
    i = skip_space(text, i);
    if (i >= text.size()) return std::nullopt;
    // Nothing after the closing brace is looked at.
    if (text[i] == '}') break;
    if (text[i] != ',') return std::nullopt;
    i = skip_space(text, i + 1);
  }
  if (!found) return std::nullopt;
  return layout;
}

std::optional<ListLayout> scan_array_form(std::string_view text, std::size_t i) {
  ListLayout layout;
  i = skip_space(text, i + 1);
  // Skips stored and version; the third element must be the list, and what follows the list is not
  // scanned.
  for (int position = 0; position < 2; ++position) {
    i = skip_value(text, i);
    if (i == NONE) return std::nullopt;
    i = skip_space(text, i);
    if (i >= text.size() || text[i] != ',') return std::nullopt;
    i = skip_space(text, i + 1);
  }
  if (i >= text.size() || text[i] != '[' || !scan_list(text, i, layout)) return std::nullopt;
  return layout;
}


}  // namespace

std::optional<ListLayout> scan_layout(std::string_view text) {
  const std::size_t i = skip_space(text, 0);
  // Empty or all-space text has no layout.
  if (i >= text.size()) return std::nullopt;
  if (text[i] == '{') return scan_object_form(text, i);
  if (text[i] == '[') return scan_array_form(text, i);
  return std::nullopt;
}

}  // namespace vlk::entry_stream_detail
