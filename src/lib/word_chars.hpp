// What counts as a word character when queries and titles are matched: a
// character with the Unicode Alphabetic property or of general category Nd,
// Nl or No (so "²" and "Ⅻ" belong to their words). Everything else only
// separates words.
#pragma once

#include <array>

namespace vlk {

// General category Nd, Nl or No.
bool is_numeric_char(char32_t c);

// Alphabetic or numeric.
bool is_word_char(char32_t c);

constexpr bool is_ascii_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

namespace detail {
constexpr std::array<char, 256> make_ascii_word_fold() {
  std::array<char, 256> fold{};
  for (int c = '0'; c <= '9'; ++c) fold[c] = static_cast<char>(c);
  for (int c = 'a'; c <= 'z'; ++c) fold[c] = static_cast<char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) fold[c] = static_cast<char>(c - 'A' + 'a');
  return fold;
}
inline constexpr std::array<char, 256> ASCII_WORD_FOLD = make_ascii_word_fold();
}  // namespace detail

// The lower-case form of an ASCII letter or digit; 0 for every other byte
// (non-ASCII bytes included). Table-driven: the hot loops of matching and
// merging run it once per byte.
constexpr char ascii_word_fold(char c) { return detail::ASCII_WORD_FOLD[static_cast<unsigned char>(c)]; }

}  // namespace vlk
