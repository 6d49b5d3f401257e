/*
 * Classifies word characters, answering ASCII from fixed ranges so it never calls ICU, and
 * everything beyond ASCII by ICU's Alphabetic property or its Nd, Nl and No categories.
 */
#include "lib/word_chars.hpp"

#include <unicode/uchar.h>

#include "lib/unicode.hpp"

namespace vlk {

bool is_numeric_char(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_word_char(char32_t c) {
  if (c < 0x80) return is_ascii_word_char(static_cast<char>(c));
  return is_alphabetic(c) || is_numeric_char(c);
}

}  // namespace vlk
