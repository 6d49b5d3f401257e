/*
 * Reads an optional sign and then ASCII digits into a magnitude, rejecting any overflow past 64
 * bits before it happens.
 */
#include "lib/decimal.hpp"

#include <limits>

namespace vlk {

std::expected<WholeNumber, DecimalFault> read_decimal(std::string_view text, bool signed_ok) {
  WholeNumber number;
  std::size_t i = 0;
  // "-" is accepted only when signed_ok; "-0" gives negative = true with magnitude 0.
  if (i < text.size() && (text[i] == '+' || (signed_ok && text[i] == '-'))) {
    number.negative = text[i] == '-';
    ++i;
  }
  // Empty text, or a lone sign, is NotANumber.
  if (i == text.size()) return std::unexpected(DecimalFault::NotANumber);
  constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::unexpected(DecimalFault::NotANumber);
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying. With magnitude 1844674407370955161 and digit 5, (MAX-5)/10 is
    // equal to it, so the result is MAX; with digit 6, (MAX-6)/10 is 1844674407370955160, which is
    // smaller, so the result is TooLarge.
    if (number.magnitude > (MAX - digit) / 10) return std::unexpected(DecimalFault::TooLarge);
    number.magnitude = number.magnitude * 10 + digit;
  }
  return number;
}

}  // namespace vlk
