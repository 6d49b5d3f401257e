/*
 * Escapes text for roff and lays it out as input lines. roff_escape does the character escapes.
 * roff_line and roff_fill flatten line breaks and guard lines that start with a control character.
 * roff_paragraphs splits text into paragraphs and lines and passes each line through roff_fill.
 */
#include "man/roff.hpp"

#include <vector>

namespace vlk {
namespace {

// Splitting "a\n\nb" on "\n\n" gives "a" and "b". A text without the separator gives itself, and
// an empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + separator.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

constexpr std::size_t MAX_INPUT_LINE_BYTES = 80;

std::string guarded(std::string line) {
  if (line.starts_with('.') || line.starts_with('\'')) line.insert(0, "\\&");
  return line;
}

bool blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

// Backslashes go first, because escaping hyphens first would turn the \- it writes into \e-. So
// a\-b becomes a\e\-b.
std::string roff_escape(std::string_view text) {
  std::string backslashes;
  for (char c : text) {
    if (c == '\\') backslashes += "\\e";
    else backslashes += c;
  }
  std::string out;
  for (char c : backslashes) {
    if (c == '-') out += "\\-";
    else out += c;
  }
  return out;
}

std::string roff_line(std::string_view text) {
  std::string flat;
  for (char c : text) flat += (c == '\n' || c == '\r') ? ' ' : c;
  return guarded(roff_escape(flat));
}

std::string roff_fill(std::string_view text) {
  std::string flat;
  for (char c : text) flat += (c == '\n' || c == '\r') ? ' ' : c;
  const std::string escaped = roff_escape(flat);
  std::string out;
  std::string line;
  for (std::string_view word : split(escaped, " ")) {
    // Empty words come from runs of spaces, so repeated spaces collapse to one. A word longer than
    // 80 bytes still gets a line of its own.
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > MAX_INPUT_LINE_BYTES) {
      out += guarded(std::move(line)) + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
  }
  return out + guarded(std::move(line));
}

std::string roff_paragraphs(std::string_view text, std::string_view between) {
  std::string out;
  for (std::string_view paragraph : split(text, "\n\n")) {
    if (blank(paragraph)) continue;
    if (!out.empty()) out += std::string(between) + "\n";
    bool first_line = true;
    for (std::string_view line : split(paragraph, "\n")) {
      if (blank(line)) continue;
      if (!first_line) out += ".br\n";
      out += roff_fill(line) + "\n";
      first_line = false;
    }
  }
  return out;
}

std::string roff_bold(std::string_view text) { return "\\fB" + roff_escape(text) + "\\fR"; }
std::string roff_italic(std::string_view text) { return "\\fI" + roff_escape(text) + "\\fR"; }

}  // namespace vlk
