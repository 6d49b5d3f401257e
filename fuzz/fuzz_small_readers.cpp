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
#include <vector>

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

bool consume_prefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool consume_suffix(std::string_view& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

// Our own fold, so that a fault in the parser's cannot hide itself here.
std::string fold_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The address put back together from its parts is the text it was read
// from, but for what reading it changes: the host's letter case and its
// final dots. An "@" or ":" beside an empty userinfo or port may or may not
// have been written; the separator rules below keep that from hiding a
// misplaced boundary.
void check_rebuilt(std::string_view url, const vlk::WebAddress& address) {
  std::string_view rest = url;
  check(consume_prefix(rest, address.scheme) && consume_prefix(rest, "://"));
  check(consume_suffix(rest, address.path_query_fragment));
  if (address.userinfo.empty()) {
    consume_prefix(rest, "@");
  } else {
    check(consume_prefix(rest, std::string(address.userinfo) + "@"));
  }
  if (address.port.empty()) {
    consume_suffix(rest, ":");
  } else {
    check(consume_suffix(rest, ":" + std::string(address.port)));
  }
  const std::string written_host = fold_ascii(rest);
  check(written_host.starts_with(address.host));
  check(written_host.find_first_not_of('.', address.host.size()) == std::string::npos);
}

// Where each part ends: the path at the first "?" or "#"; the userinfo at
// the authority's last "@"; the host at the first ":" but for those inside
// a leading "[...]", which also holds the first "]" when there is one.
void check_separators(const vlk::WebAddress& address) {
  const std::string_view rest = address.path_query_fragment;
  check(rest.empty() || rest.find_first_of("/?#") == 0);
  check(address.path.find_first_of("?#") == std::string_view::npos);
  check(rest.size() == address.path.size() || rest[address.path.size()] == '?' || rest[address.path.size()] == '#');
  for (const std::string_view part : {address.userinfo, std::string_view(address.host), address.port})
    check(part.find_first_of("/?#") == std::string_view::npos);
  for (const std::string_view part : {std::string_view(address.host), address.port})
    check(part.find('@') == std::string_view::npos);
  const std::string_view host = address.host;
  const std::size_t close = host.find(']');
  if (const std::size_t colon = host.find(':'); colon != std::string_view::npos)
    check(host.starts_with('[') && close != std::string_view::npos && colon < close);
  if (host.starts_with('[') && close == std::string_view::npos)
    check(address.port.find(']') == std::string_view::npos);
}

std::vector<std::string_view> dot_labels(std::string_view name) {
  std::vector<std::string_view> labels;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    labels.push_back(name.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return labels;
    start = dot + 1;
  }
}

// host_within stated over labels where it works on bytes: the domain's
// dot-separated labels are the host's last ones.
bool within_by_labels(std::string_view host, std::string_view domain) {
  const auto host_labels = dot_labels(host);
  const auto domain_labels = dot_labels(domain);
  if (domain_labels.size() > host_labels.size()) return false;
  const auto host_tail = host_labels.end() - static_cast<std::ptrdiff_t>(domain_labels.size());
  return std::equal(domain_labels.begin(), domain_labels.end(), host_tail);
}

// Every tail of the host, cut at a dot or inside a label, against the host
// both ways round. Quadratic, so only for hosts of a plausible length.
void check_host_within(std::string_view host) {
  constexpr std::size_t MAX_HOST_BYTES = 256;
  if (host.size() > MAX_HOST_BYTES) return;
  for (std::size_t cut = 0; cut <= host.size(); ++cut) {
    const std::string_view tail = host.substr(cut);
    check(vlk::host_within(host, tail) == within_by_labels(host, tail));
    check(vlk::host_within(tail, host) == within_by_labels(tail, host));
  }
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
  for (const std::string_view part : {address->scheme, address->userinfo, address->port, address->path,
                                      address->path_query_fragment})
    check(is_part_of(part, url));
  check_rebuilt(url, *address);
  check_separators(*address);
  check_host_within(address->host);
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
