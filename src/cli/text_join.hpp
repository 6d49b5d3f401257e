// Joins constant texts at compile time, so that a text built from pieces
// (one of them a build-time setting) is still constant static data.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace vlk {

template <const std::string_view&... Parts>
struct JoinedText {
 private:
  static constexpr std::size_t SIZE = (Parts.size() + ... + 0);
  static constexpr std::array<char, SIZE + 1> build() {
    std::array<char, SIZE + 1> out{};
    std::size_t at = 0;
    ((std::copy(Parts.begin(), Parts.end(), out.begin() + static_cast<std::ptrdiff_t>(at)), at += Parts.size()), ...);
    out[SIZE] = '\0';
    return out;
  }
  static constexpr std::array<char, SIZE + 1> STORAGE = build();

 public:
  static constexpr std::string_view value{STORAGE.data(), SIZE};
};

// The decimal digits of a constant as constant static data, so that a
// default written once as a number can also stand in a text table.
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
