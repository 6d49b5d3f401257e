// Arbitrary bytes through the text normalisers, checking the properties every
// caller relies on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/text.hpp"
#include "lib/unicode.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string cleaned = vlk::clean_text(text);
  check(vlk::is_valid_utf8(cleaned));
  check(cleaned.find("  ") == std::string::npos);
  check(vlk::trim_white_space(cleaned).size() == cleaned.size());
  check(cleaned.size() <= text.size() * 3);

  const std::size_t max_chars = size == 0 ? 0 : data[0] % 64;
  if (const auto cut = vlk::truncate_text(text, max_chars)) {
    check(!cut->empty());
    check(vlk::count_chars(*cut) <= max_chars + 3);
    check(vlk::is_valid_utf8(*cut));
  } else {
    check(cleaned.empty());
  }

  const std::string sanitized = vlk::sanitize_text(text);
  check(vlk::is_valid_utf8(sanitized));
  check(sanitized == vlk::sanitize_string(std::string(text)));
  for (const char ch : sanitized) check(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F);

  if (const auto doi = vlk::normalize_doi(text)) {
    check(doi->starts_with("10."));
    check(doi->find('/') != std::string::npos);
  }
  const auto date = vlk::normalize_date(std::string(text));
  check(date.has_value());
  (void)vlk::to_lower_full(text);
  return 0;
}
