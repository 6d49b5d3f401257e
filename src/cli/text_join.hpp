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

}  // namespace vlk
