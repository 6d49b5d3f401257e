// ASCII-only letter case for texts that sources define in ASCII (licence
// addresses, repository ids, identifier schemes): A to Z fold to a to z and
// every other byte, each byte of a multi-byte character included, stays as
// it is. Pure; never fails beyond allocation.
#pragma once

#include <string>
#include <string_view>

namespace vlk {

constexpr char ascii_lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower_char(c);
  return out;
}

// Whether every byte of `text` is ASCII: its letter case and word breaks then
// need no Unicode tables.
inline bool is_ascii(std::string_view text) {
  // One OR over all bytes, which the compiler vectorises, then one test.
  unsigned char high = 0;
  for (char c : text) high |= static_cast<unsigned char>(c);
  return high < 0x80;
}

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  }
  return true;
}

}  // namespace vlk
