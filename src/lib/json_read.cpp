/*
 * Reads values out of a parsed JSON document by JSON pointer and turns them into text or unsigned
 * integers. json_find walks the pointer one token at a time through step, which unescapes tokens
 * and parses array indices. json_str and json_markdown share text_field, which sanitises and trims
 * strings and renders numbers through json_number_text and format_double. json_u64 takes unsigned,
 * non-negative signed, float and string values; a string is tried as an integer first and as a
 * decimal float text second, and huge finite values clamp to the maximum.
 */
#include "lib/json_read.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "lib/text.hpp"
#include "lib/ascii_case.hpp"

namespace vlk {

namespace {

// "0", or digits without a leading zero, within the array's range.
std::optional<std::size_t> array_index(std::string_view token, std::size_t size) {
  // Leading zeros are refused, so "01" finds no element while "0" and "10" do; a minus sign fails
  // in from_chars for an unsigned type.
  if (token.empty() || token.front() == '+' || (token.front() == '0' && token.size() != 1)) return std::nullopt;
  std::size_t index = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), index);
  // A partial parse such as "3a", an index at or past the size, or one too large for size_t all
  // give nothing.
  if (ec != std::errc() || end != token.data() + token.size() || index >= size) return std::nullopt;
  return index;
}

// "~1" stands for "/" and "~0" for "~"; "~01" is therefore "~1".
std::string unescape_token(std::string_view token) {
  std::string out;
  out.reserve(token.size());
  for (std::size_t i = 0; i < token.size(); ++i) {
    // A lone "~" or "~2" is kept as written.
    if (token[i] == '~' && i + 1 < token.size() && (token[i + 1] == '0' || token[i + 1] == '1')) {
      out.push_back(token[i + 1] == '1' ? '/' : '~');
      ++i;
    } else {
      out.push_back(token[i]);
    }
  }
  return out;
}

const nlohmann::json* step(const nlohmann::json& value, std::string_view raw_token) {
  if (value.is_object()) {
    const auto& members = value.get_ref<const nlohmann::json::object_t&>();
    // A token with no "~" is looked up as it stands, with no unescaped copy built.
    const auto it = raw_token.find('~') == std::string_view::npos ? members.find(raw_token)
                                                                  : members.find(unescape_token(raw_token));
    return it == members.end() ? nullptr : &it->second;
  }
  if (value.is_array()) {
    const auto& elements = value.get_ref<const nlohmann::json::array_t&>();
    const std::string token = unescape_token(raw_token);
    const auto index = array_index(token, elements.size());
    return index ? &elements[*index] : nullptr;
  }
  // Scalars have no children, so any further token fails.
  return nullptr;
}

// 2^64, exact as a double; the largest uint64 rounds up to this value as a double, hence the >=
// test below.
constexpr double TWO_POW_64 = 18446744073709551616.0;

std::optional<std::uint64_t> whole_from_double(double value) {
  // Negative zero passes; NaN fails the comparison.
  if (!(value >= 0.0) || !std::isfinite(value)) return std::nullopt;
  // Finite values at or above 2^64 saturate, so 1e20 gives 18446744073709551615; below that the
  // cast truncates, so 3.9 gives 3.
  if (value >= TWO_POW_64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// What a decimal float text reads as, for json_u64: absent when it does not
// read or is not a finite non-negative value.
std::optional<std::uint64_t> whole_from_float_text(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::string_view body = text.substr(pos);
  // Infinite and NaN spellings in any letter case, such as "-INF" or "NaN", give nothing.
  if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity") ||
      equals_ignoring_ascii_case(body, "nan")) {
    return std::nullopt;  // never finite
  }
  // digits [. digits] | . digits, then an optional exponent; nothing else.
  const std::size_t int_begin = pos;
  while (pos < text.size() && is_digit(text[pos])) ++pos;
  const std::size_t int_digits = pos - int_begin;
  std::size_t frac_begin = pos;
  std::size_t frac_digits = 0;
  if (pos < text.size() && text[pos] == '.') {
    frac_begin = ++pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    frac_digits = pos - frac_begin;
  }
  // A bare "." or a sign alone has no digits and gives nothing; "5." and ".5" both pass.
  if (int_digits + frac_digits == 0) return std::nullopt;
  long exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool exponent_negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      exponent_negative = text[pos] == '-';
      ++pos;
    }
    const std::size_t exponent_begin = pos;
    while (pos < text.size() && is_digit(text[pos])) {
      // Accumulation stops at a hundred million, so a very long exponent stays within long instead
      // of overflowing.
      if (exponent < 100000000) exponent = exponent * 10 + (text[pos] - '0');
      ++pos;
    }
    // An "e" with no digits after it, as in "1e" or "1e+", gives nothing.
    if (pos == exponent_begin) return std::nullopt;
    if (exponent_negative) exponent = -exponent;
  }
  // Anything left over, such as trailing text or a second dot as in "1.2.3", makes the text
  // unreadable.
  if (pos != text.size()) return std::nullopt;

  // The sign is skipped here and a minus applied after parsing.
  const std::size_t number_begin = negative ? 1 : (text.front() == '+' ? 1 : 0);
  double value = 0.0;
  const char* first = text.data() + number_begin;
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large becomes infinite (absent); too small becomes zero. The
    // decimal exponent of the first significant digit tells which.
    std::size_t lead_zeros = 0;
    while (lead_zeros < int_digits && text[int_begin + lead_zeros] == '0') ++lead_zeros;
    long magnitude = 0;
    if (lead_zeros < int_digits) {
      // Decimal exponent of the first significant digit: "00123e400" has three significant integer
      // digits, so 400 + 3 - 1 = 402.
      magnitude = exponent + static_cast<long>(int_digits - lead_zeros) - 1;
    } else {
      std::size_t frac_zeros = 0;
      while (frac_zeros < frac_digits && text[frac_begin + frac_zeros] == '0') ++frac_zeros;
      if (frac_zeros == frac_digits) return 0;  // all digits zero
      // For "0.0001e-400", three leading fractional zeros give -400 - 3 - 1 = -404, a value far
      // below 1.
      magnitude = exponent - static_cast<long>(frac_zeros) - 1;
    }
    // A magnitude of zero or more means the value is at least 1, so the overflow was towards
    // infinity; a negative one means an underflow, read as zero.
    if (magnitude >= 0) return std::nullopt;
    return 0;
  }
  if (ec != std::errc() || end != last) return std::nullopt;
  // Negatives then fail in whole_from_double, except that "-0.0" passes and reads as 0.
  if (negative) value = -value;
  return whole_from_double(value);
}

std::optional<std::uint64_t> whole_from_text(std::string_view raw) {
  const std::string_view text = trim_white_space(raw);
  std::string_view digits = text;
  // One "+" is dropped, so "+5" reads as 5, while "++5" and "-5" go to the float reader, which
  // refuses them.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (!digits.empty() && digits.front() != '+' && digits.front() != '-') {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A full integer parse wins; "18446744073709551616" overflows here, falls to the float reader
    // and clamps to the maximum, and "1.5" falls through to read as 1.
    if (ec == std::errc() && end == digits.data() + digits.size()) return value;
  }
  return whole_from_float_text(text);
}

}  // namespace

const nlohmann::json* json_find(const nlohmann::json& value, std::string_view pointer) {
  // An empty pointer names the whole document; any other pointer must begin with "/".
  if (pointer.empty()) return &value;
  if (pointer.front() != '/') return nullptr;
  const nlohmann::json* current = &value;
  std::size_t pos = 1;
  while (true) {
    const std::size_t slash = pointer.find('/', pos);
    // Each token runs to the next slash, so "/a/" ends with an empty token that looks up the
    // member named by the empty string.
    const std::string_view token = pointer.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    current = step(*current, token);
    // Stops at the first missing step or after the last token.
    if (current == nullptr || slash == std::string_view::npos) return current;
    pos = slash + 1;
  }
}

std::string format_double(double value) {
  // Zero is handled on its own so that negative zero keeps its sign.
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";
  // Shortest round-trip digits in scientific form, e.g. "-1.5e-07".
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e_pos = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_pos);
  const bool negative = !mantissa.empty() && mantissa.front() == '-';
  if (negative) mantissa.remove_prefix(1);
  std::string digits;
  for (const char ch : mantissa) {
    if (ch != '.') digits.push_back(ch);
  }
  int exponent = 0;
  std::string_view exponent_text = sci.substr(e_pos + 1);
  if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  std::string out;
  if (negative) out.push_back('-');
  const int count = static_cast<int>(digits.size());
  // Exponents from -5 to 15 are written out in place: 1.5e-04 becomes "0.00015" and 1e15 becomes
  // "1000000000000000.0".
  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      out.append("0.");
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits);
    } else if (count <= exponent + 1) {
      out.append(digits);
      out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
      out.append(".0");
    } else {
      // Splits the digits at the point: 1.25e+01 gives "12" and "5", so "12.5".
      out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
      out.push_back('.');
      out.append(digits, static_cast<std::size_t>(exponent + 1));
    }
    return out;
  }
  // Outside that range 1.5e-07 becomes "1.5e-7", the exponent written without padding.
  out.push_back(digits.front());
  if (count > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  out.append(std::to_string(exponent < 0 ? -exponent : exponent));
  return out;
}

std::optional<std::string> json_number_text(const nlohmann::json& number) {
  switch (number.type()) {
    case nlohmann::json::value_t::number_unsigned:
      return std::to_string(number.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer:
      return std::to_string(number.get<std::int64_t>());
    case nlohmann::json::value_t::number_float: {
      const double value = number.get<double>();
      // Infinity and NaN have no JSON spelling and give nothing.
      if (!std::isfinite(value)) return std::nullopt;
      return format_double(value);
    }
    default:
      return std::nullopt;
  }
}

namespace {

// json_str and json_markdown differ only in the controls a string keeps.
std::optional<std::string> text_field(const nlohmann::json& value, std::string_view pointer, KeptControls kept) {
  const nlohmann::json* found = json_find(value, pointer);
  if (found == nullptr) return std::nullopt;
  if (found->is_string()) {
    // Sanitising comes first and the trim applies to its result; a string that is empty or blank
    // after both gives nothing.
    std::string sanitized = sanitize_text(found->get_ref<const std::string&>(), kept);
    const std::string_view trimmed = trim_white_space(sanitized);
    if (trimmed.empty()) return std::nullopt;
    // When trimming removed nothing, the sanitised string is returned itself and no copy is made.
    if (trimmed.size() == sanitized.size()) return sanitized;
    return std::string(trimmed);
  }
  // Numbers read as text, so 1.0 gives "1.0" and 42 gives "42"; any other kind gives nothing.
  if (found->is_number()) return json_number_text(*found);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> json_str(const nlohmann::json& value, std::string_view pointer) {
  return text_field(value, pointer, KeptControls::None);
}

std::optional<std::string> json_markdown(const nlohmann::json& value, std::string_view pointer) {
  return text_field(value, pointer, KeptControls::MarkdownLayout);
}

std::optional<std::uint64_t> json_u64(const nlohmann::json& value, std::string_view pointer) {
  const nlohmann::json* found = json_find(value, pointer);
  if (found == nullptr) return std::nullopt;
  switch (found->type()) {
    case nlohmann::json::value_t::number_unsigned:
      return found->get<std::uint64_t>();
    case nlohmann::json::value_t::number_integer: {
      const std::int64_t signed_value = found->get<std::int64_t>();
      // Negative integers give nothing rather than wrapping round.
      if (signed_value < 0) return std::nullopt;
      return static_cast<std::uint64_t>(signed_value);
    }
    case nlohmann::json::value_t::number_float:
      // Floats truncate their fraction, clamp at the maximum and give nothing when negative.
      return whole_from_double(found->get<double>());
    case nlohmann::json::value_t::string:
      // Strings are read as numbers, so " 42 " gives 42 and "1e3" gives 1000.
      return whole_from_text(found->get_ref<const std::string&>());
    default:
      return std::nullopt;
  }
}

}  // namespace vlk
