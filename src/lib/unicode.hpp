// Character classes and UTF-8 helpers shared by the text normalisers.
// A character is a Unicode scalar value. Decoding never fails: every byte that
// does not start a well-formed sequence (and every maximal ill-formed
// subsequence) reads as one U+FFFD, so outside bytes can never split or skip
// a neighbouring character. White space and the invisible format set are fixed
// tables (no library call); alphabetic and lower-casing use ICU, and only for
// characters beyond ASCII.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vlk {

inline constexpr char32_t REPLACEMENT_CHAR = U'\uFFFD';
inline constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Unicode White_Space: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
constexpr bool is_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  if (c == 0x85 || c == 0xA0 || c == 0x1680) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// U+0000..U+001F and U+007F..U+009F.
constexpr bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Characters that draw nothing and are dropped from texts: U+00AD, U+061C,
// U+180E, U+200B, U+200E, U+200F, U+202A..U+202E, U+2060..U+2064,
// U+2066..U+206F, U+FEFF. The joiners U+200C and U+200D are kept on purpose:
// several scripts and emoji sequences need them.
constexpr bool is_invisible_format(char32_t c) {
  if (c < 0xAD) return false;
  if (c == 0xAD || c == 0x061C || c == 0x180E || c == 0x200B || c == 0x200E || c == 0x200F) return true;
  if (c >= 0x202A && c <= 0x202E) return true;
  if (c >= 0x2060 && c <= 0x2064) return true;
  if (c >= 0x2066 && c <= 0x206F) return true;
  return c == 0xFEFF;
}

// The Unicode Alphabetic property (ASCII letters included).
bool is_alphabetic(char32_t c);

// Length of the well-formed sequence starting at byte `pos` (pos <
// text.size()), or 0 when the bytes there are ill-formed. The bounds on the
// second byte exclude overlong forms, surrogates and values above U+10FFFF.
inline std::size_t utf8_well_formed_length(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char second_lo = 0x80;
  unsigned char second_hi = 0xBF;
  if (lead < 0xC2) {
    return 0;
  } else if (lead < 0xE0) {
    length = 2;
  } else if (lead < 0xF0) {
    length = 3;
    if (lead == 0xE0) second_lo = 0xA0;
    if (lead == 0xED) second_hi = 0x9F;
  } else if (lead < 0xF5) {
    length = 4;
    if (lead == 0xF0) second_lo = 0x90;
    if (lead == 0xF4) second_hi = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - pos < length) return 0;
  const auto second = static_cast<unsigned char>(text[pos + 1]);
  if (second < second_lo || second > second_hi) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Decodes the character at byte `pos` of `text` (pos < text.size()) and moves
// `pos` past it. Ill-formed input yields U+FFFD and advances by the maximal
// ill-formed subsequence (at least one byte).
char32_t decode_utf8_slow(std::string_view text, std::size_t& pos);
inline char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  return decode_utf8_slow(text, pos);
}

// Byte length of the sequence decode_utf8 would consume at `pos`.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t c);

// Number of characters, counting each ill-formed subsequence as one.
std::size_t count_chars(std::string_view text);

// Byte offset just after the first `n` characters (text.size() when it has fewer).
std::size_t byte_offset_of_char(std::string_view text, std::size_t n);

// Whether the text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The text with every ill-formed subsequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// Full Unicode lower-casing (one character may become several), independent
// of the user's locale. Ill-formed input is repaired first.
std::string to_lower_full(std::string_view text);

}  // namespace vlk
