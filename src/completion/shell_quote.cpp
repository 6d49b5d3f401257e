/*
 * Turns arbitrary text into one literal word for each shell's completion scripts, and adds two
 * helpers used while building those scripts. Each single-quote style goes through `quoted`, which
 * wraps the text in one quote character and swaps in per-character escapes chosen by the caller.
 * PowerShell gets its own loop because some of its quote characters span several bytes.
 */
#include "completion/shell_quote.hpp"

#include <array>

namespace vlk {
namespace {

constexpr std::array<std::string_view, 4> TYPOGRAPHIC_SINGLE_QUOTES{"\u2018", "\u2019", "\u201A", "\u201B"};

// An empty replacement means the character is copied unchanged. None of the escape functions here
// maps a character to nothing, so empty is free to mean "keep".
std::string quoted(std::string_view text, char quote, std::string_view (*escape)(char)) {
  std::string out(1, quote);
  for (char c : text) {
    const std::string_view replacement = escape(c);
    if (replacement.empty()) out += c;
    else out += replacement;
  }
  out += quote;
  return out;
}

}  // namespace

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Bytes below 0x20 and DEL each become one space, so CRLF yields two spaces. Bytes 0x80 and
  // above pass through, which leaves UTF-8 sequences intact.
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
  return out;
}

std::string posix_quote(std::string_view text) {
  // Each quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  return quoted(text, '\'', [](char c) -> std::string_view { return c == '\'' ? "'\\''" : ""; });
}

std::string fish_quote(std::string_view text) {
  return quoted(text, '\'', [](char c) -> std::string_view {
    if (c == '\'') return "\\'";
    if (c == '\\') return "\\\\";
    return "";
  });
}

std::string elvish_quote(std::string_view text) {
  return quoted(text, '\'', [](char c) -> std::string_view { return c == '\'' ? "''" : ""; });
}

std::string powershell_quote(std::string_view text) {
  std::string out = "'";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      out += "''";
      continue;
    }
    bool typographic = false;
    for (std::string_view quote : TYPOGRAPHIC_SINGLE_QUOTES) {
      // Tested at every byte position. On a match the whole multi-byte sequence is written twice
      // and the index skips its remaining bytes, so a typographic quote is never split.
      if (text.substr(i).starts_with(quote)) {
        out += quote;
        out += quote;
        i += quote.size() - 1;
        typographic = true;
        break;
      }
    }
    if (!typographic) out += text[i];
  }
  out += '\'';
  return out;
}

std::string zsh_spec_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '[' || c == ']' || c == ':') out += '\\';
    out += c;
  }
  return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  // The scan resumes after each match, so replaced text is never rescanned: replace_all("aaa",
  // "aa", "b") gives "ba".
  for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + from.size())
    out.append(text.substr(start, at - start)).append(to);
  return out.append(text.substr(start));
}

}  // namespace vlk
