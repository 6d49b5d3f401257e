// The one reader of whole decimal numbers the program accepts anywhere (flag
// values, environment variables, header values): ASCII digits with an
// optional leading "+" (and "-" where a sign is allowed). No base prefixes,
// no white space, no exponent, nothing beyond 64 bits.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

namespace vlk {

struct WholeNumber {
  bool negative = false;
  std::uint64_t magnitude = 0;
};

enum class DecimalFault : std::uint8_t { NotANumber, TooLarge };

std::expected<WholeNumber, DecimalFault> read_decimal(std::string_view text, bool signed_ok);

}  // namespace vlk
