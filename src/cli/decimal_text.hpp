// The decimal digits of a constant as constant static data, so that a
// default written once as a number can also stand in the surface table as
// text and costs nothing at start-up.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vlk {

template <unsigned long long Number>
struct DecimalText {
 private:
  static constexpr std::size_t LENGTH = [] {
    std::size_t length = 1;
    for (unsigned long long rest = Number; rest >= 10; rest /= 10) ++length;
    return length;
  }();
  static constexpr std::array<char, LENGTH> STORAGE = [] {
    std::array<char, LENGTH> digits{};
    unsigned long long rest = Number;
    for (std::size_t i = LENGTH; i-- > 0; rest /= 10) digits[i] = static_cast<char>('0' + rest % 10);
    return digits;
  }();

 public:
  static constexpr std::string_view value{STORAGE.data(), LENGTH};
};

}  // namespace vlk
