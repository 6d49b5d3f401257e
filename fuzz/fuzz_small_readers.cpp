// Arbitrary bytes through the small readers of outside text; the first byte
// picks one and the rest is its input:
//   0  a Retry-After header value (parse_retry_after),
//   1  a web address (parse_web_address, host_within),
//   2  a whole decimal number, unsigned or signed (read_decimal),
//   3  a cache marker or failure record (parse_marker_entry,
//      parse_failure_entry), and the rest as a failure text to store.
// Each must hold what its header promises, and what the program writes must
// read back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "build_info.hpp"
#include "cache/entry.hpp"
#include "lib/decimal.hpp"
#include "lib/unicode.hpp"
#include "lib/web_address.hpp"
#include "net/send.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether a run of digits names a number above 2^64 - 1.
bool beyond_64_bits(std::string_view digits) {
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  const std::string_view max = "18446744073709551615";
  return digits.size() > max.size() || (digits.size() == max.size() && digits > max);
}

void check_decimal(std::string_view text, bool signed_ok) {
  const auto number = vlk::read_decimal(text, signed_ok);
  const bool has_sign = !text.empty() && (text[0] == '+' || (signed_ok && text[0] == '-'));
  const std::string_view digits = has_sign ? text.substr(1) : text;
  if (!all_digits(digits)) {
    // Read from the left, the digits before the first other byte may
    // already be too many; either refusal then fits.
    const std::string_view leading = digits.substr(0, digits.find_first_not_of("0123456789"));
    const auto fault = beyond_64_bits(leading) ? vlk::DecimalFault::TooLarge : vlk::DecimalFault::NotANumber;
    check(!number && number.error() == fault);
    return;
  }
  if (beyond_64_bits(digits)) {
    check(!number && number.error() == vlk::DecimalFault::TooLarge);
    return;
  }
  check(number.has_value());
  check(number->negative == (text[0] == '-'));
  // The value's own digits are the text's without leading zeros.
  std::string_view significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
  check(std::to_string(number->magnitude) == significant);
}

void check_retry_after(std::string_view value) {
  const auto seconds = vlk::parse_retry_after(value);
  if (!seconds) return;
  for (const char c : value) check(c == '\t' || (c >= 0x20 && c <= 0x7E));
  const std::size_t begin = value.find_first_not_of(" \t");
  const std::size_t end = value.find_last_not_of(" \t");
  std::string_view number = value.substr(begin, end - begin + 1);
  if (number.starts_with('+')) number.remove_prefix(1);
  check(all_digits(number) && !beyond_64_bits(number));
  // The value the server sent, written plainly, reads the same.
  check(vlk::parse_retry_after(std::to_string(*seconds)) == seconds);
  check(vlk::parse_retry_after(" +" + std::to_string(*seconds) + "\t") == seconds);
}

bool is_part_of(std::string_view part, std::string_view whole) {
  return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void check_web_address(std::string_view url) {
  const auto address = vlk::parse_web_address(url);
  const std::size_t scheme_end = url.find("://");
  check(address.has_value() == (scheme_end != std::string_view::npos && scheme_end != 0));
  if (!address) return;
  check(address->scheme == url.substr(0, scheme_end));
  for (const char c : address->host) check(c < 'A' || c > 'Z');
  check(!address->host.ends_with('.'));
  check(address->path.empty() || address->path.starts_with('/'));
  check(address->path_query_fragment.starts_with(address->path));
  check(url.ends_with(address->path_query_fragment));
  for (const std::string_view part : {address->scheme, address->userinfo, address->port, address->path,
                                      address->path_query_fragment})
    check(is_part_of(part, url));
  // The authority ends at the first "/", "?" or "#" after the scheme.
  for (const std::string_view part : {address->userinfo, std::string_view(address->host), address->port})
    check(part.find_first_of("/?#") == std::string_view::npos);
  check(vlk::host_within(address->host, address->host));
  if (!address->host.empty()) check(vlk::host_within("www." + address->host, address->host));
}

void check_envelopes(std::uint8_t how, std::string_view text) {
  const auto raw = vlk::parse_entry(text);
  const auto marker = vlk::parse_marker_entry(text);
  const auto failure = vlk::parse_failure_entry(text);
  check(marker.has_value() == (raw.has_value() && raw->value.is_null()));
  check(failure.has_value() == (raw.has_value() && raw->value.is_string()));
  if (marker) {
    check(marker->stored == raw->stored && marker->version == raw->version);
    const std::string again = vlk::marker_entry_json(marker->stored);
    check(again.size() == 42 + std::to_string(marker->stored).size());
    const auto back = vlk::parse_marker_entry(again);
    check(back && back->stored == marker->stored && back->version == vlk::PROGRAM_VERSION);
  }
  if (failure) {
    check(failure->stored == raw->stored && failure->version == raw->version);
    check(vlk::is_valid_utf8(failure->value));
    const auto back = vlk::parse_failure_entry(vlk::failure_entry_json(failure->stored, failure->value));
    check(back && back->stored == failure->stored && back->value == failure->value);
    check(back->version == vlk::PROGRAM_VERSION);
  }
  // Any text stored as a failure reads back: the same text when it is
  // UTF-8, some UTF-8 text otherwise.
  const std::uint64_t stored = how & 0x80 ? std::numeric_limits<std::uint64_t>::max() : text.size();
  const auto stored_text = vlk::parse_failure_entry(vlk::failure_entry_json(stored, text));
  check(stored_text && stored_text->stored == stored && vlk::is_valid_utf8(stored_text->value));
  if (vlk::is_valid_utf8(text)) check(stored_text->value == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // These readers take header values, addresses, numbers and files of a few
  // hundred bytes; larger inputs only show the JSON parser's speed, which
  // fuzz_json covers.
  if (size > 64 * 1024) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: check_retry_after(rest); break;
    case 1: check_web_address(rest); break;
    case 2: check_decimal(rest, (data[0] & 0x80) != 0); break;
    case 3: check_envelopes(data[0], rest); break;
  }
  return 0;
}
