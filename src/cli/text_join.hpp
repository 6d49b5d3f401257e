// Joins and builds constant texts at compile time, so that a text made from
// pieces (a build-time setting, a constant, a value list) is still constant
// static data and costs nothing at start-up.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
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

// The text `Build::text()` returns (a constexpr function), computed by the
// compiler and kept as constant static data.
template <class Build>
struct BuiltText {
 private:
  static constexpr std::size_t SIZE = Build::text().size();
  static constexpr std::array<char, SIZE + 1> STORAGE = [] {
    std::array<char, SIZE + 1> out{};
    const std::string text = Build::text();
    std::copy(text.begin(), text.end(), out.begin());
    return out;
  }();

 public:
  static constexpr std::string_view value{STORAGE.data(), SIZE};
};

// A string literal as a template argument, for texts built around it.
template <std::size_t N>
struct Literal {
  char text[N]{};
  constexpr Literal(const char (&given)[N]) { std::copy(given, given + N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

constexpr std::string decimal_text(std::uint64_t number) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + number % 10));
    number /= 10;
  } while (number != 0);
  return digits;
}

}  // namespace vlk
