// Arbitrary bytes through the text normalisers, checking the properties every
// caller relies on. The bytes are also a JSON text field read both ways a
// source reads one: plainly (json_str) and as Markdown (json_markdown), whose
// sanitising keeps the line breaks and tabs that lay Markdown out.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool is_layout(char32_t c) { return c == U'\n' || c == U'\r' || c == U'\t'; }

// What every sanitised text holds, whichever controls it keeps: valid UTF-8,
// no invisible format character, no control but a kept one, and sanitising
// it again the same way changes nothing.
void check_sanitized(const std::string& out, vlk::KeptControls kept) {
  check(vlk::is_valid_utf8(out));
  std::size_t pos = 0;
  while (pos < out.size()) {
    const char32_t c = vlk::decode_utf8(out, pos);
    check(!vlk::is_invisible_format(c));
    check(!vlk::is_control(c) || (kept == vlk::KeptControls::MarkdownLayout && is_layout(c)));
  }
  check(vlk::sanitize_text(out, kept) == out);
}

// The Markdown form keeps the input's own line breaks and tabs, all of them
// and in their order, each where the plain form wrote its space; everywhere
// else the two forms are the same bytes. An ASCII byte never belongs to an
// ill-formed sequence, so the input's layout bytes are its layout characters.
void check_markdown_layout(std::string_view text, const std::string& plain, const std::string& markdown) {
  std::string layout_in;
  for (const char c : text)
    if (is_layout(static_cast<unsigned char>(c))) layout_in.push_back(c);
  std::string layout_out;
  for (const char c : markdown)
    if (is_layout(static_cast<unsigned char>(c))) layout_out.push_back(c);
  check(layout_out == layout_in);
  check(markdown.size() == plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i)
    check(markdown[i] == plain[i] || (plain[i] == ' ' && is_layout(static_cast<unsigned char>(markdown[i]))));
}

// A text field reads as its sanitised form trimmed, absent when that leaves
// nothing; line breaks and tabs are white space, so both forms trim alike.
void check_field_read(const std::optional<std::string>& read, std::string_view sanitized) {
  const std::string_view trimmed = vlk::trim_white_space(sanitized);
  check(read.has_value() == !trimmed.empty());
  if (read) check(*read == trimmed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string cleaned = vlk::clean_text(text);
  check(vlk::is_valid_utf8(cleaned));
  check(cleaned.find("  ") == std::string::npos);
  check(vlk::trim_white_space(cleaned).size() == cleaned.size());
  check(cleaned.size() <= text.size() * 3);

  const std::size_t max_chars = size == 0 ? 0 : data[0] % 64;
  if (const auto cut = vlk::truncate_text(text, max_chars)) {
    check(!cut->empty());
    check(vlk::count_chars(*cut) <= max_chars + 3);
    check(vlk::is_valid_utf8(*cut));
  } else {
    check(cleaned.empty());
  }

  const std::string sanitized = vlk::sanitize_text(text);
  check(vlk::is_valid_utf8(sanitized));
  check(sanitized == vlk::sanitize_string(std::string(text)));
  for (const char ch : sanitized) check(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F);
  check_sanitized(sanitized, vlk::KeptControls::None);
  const std::string markdown = vlk::sanitize_text(text, vlk::KeptControls::MarkdownLayout);
  check_sanitized(markdown, vlk::KeptControls::MarkdownLayout);
  check_markdown_layout(text, sanitized, markdown);
  const nlohmann::json field = std::string(text);
  check_field_read(vlk::json_str(field, ""), sanitized);
  check_field_read(vlk::json_markdown(field, ""), markdown);

  if (const auto doi = vlk::normalize_doi(text)) {
    check(doi->starts_with("10."));
    check(doi->find('/') != std::string::npos);
  }
  const auto date = vlk::normalize_date(std::string(text));
  check(date.has_value());
  (void)vlk::to_lower_full(text);
  return 0;
}
