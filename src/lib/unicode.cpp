/*
 * Implements the UTF-8 reading, writing and checking helpers on one shared classifier: sequence_at
 * looks up a lead byte's length and second-byte bounds in lead_info and returns either a
 * well-formed length or the negated length of the maximal ill-formed subsequence. Decoding,
 * length, counting, validation and repair all step by that result, so each ill-formed run is one
 * unit on every path. ASCII bytes skip the classifier, and ICU is reached only above U+007F, for
 * the alphabetic property and for lower-casing.
 */
#include "lib/unicode.hpp"

#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vlk {

bool is_alphabetic(char32_t c) {
  // OR-ing 0x20 folds ASCII upper case onto lower case, so 'Q' (0x51) becomes 'q' (0x71) and one
  // range check covers both; '@' (0x40) becomes 0x60 and stays outside a..z.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

namespace {

constexpr bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Bounds of the second byte of a sequence led by `lead`; the later bytes of
// a sequence are always 0x80..0xBF. These bounds exclude overlong forms,
// surrogates and values above U+10FFFF.
struct LeadInfo {
  unsigned char length;  // 0 for a byte that cannot lead
  unsigned char second_lo;
  unsigned char second_hi;
};

// Leads 0x80..0xC1 cannot start a sequence: they are continuation bytes or leads whose every
// two-byte form would be overlong; 0xF5 and up would pass U+10FFFF.
constexpr LeadInfo lead_info(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead < 0xC2) return {0, 0, 0};
  if (lead < 0xE0) return {2, 0x80, 0xBF};
  // After 0xE0 the second byte must be 0xA0 or more, else the value fits in two bytes; after 0xED
  // it must be 0x9F or less, else it encodes a surrogate U+D800..U+DFFF.
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead < 0xF0) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead < 0xF4) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Number of bytes of a well-formed sequence at pos, or, when ill-formed, the
// negated length of the maximal ill-formed subsequence.
int sequence_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const LeadInfo info = lead_info(lead);
  if (info.length == 1) return 1;
  if (info.length == 0) return -1;
  const std::size_t left = text.size() - pos;
  // A lead with nothing after it is a one-byte ill-formed subsequence.
  if (left < 2) return -1;
  const auto second = static_cast<unsigned char>(text[pos + 1]);
  // An out-of-range second byte ends the subsequence at the lead alone, so that byte is looked at
  // again as a possible start.
  if (second < info.second_lo || second > info.second_hi) return -1;
  for (std::size_t i = 2; i < info.length; ++i) {
    // A missing or non-continuation later byte ends the run there: E2 82 41 gives -2, so the 0x41
    // ('A') survives as its own character.
    if (i >= left || !is_continuation(static_cast<unsigned char>(text[pos + i]))) return -static_cast<int>(i);
  }
  return info.length;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
  const int n = sequence_at(text, pos);
  // The magnitude serves both cases: the bytes of one character, or of the ill-formed run that
  // decode_utf8_slow replaces with one U+FFFD.
  return static_cast<std::size_t>(n < 0 ? -n : n);
}

char32_t decode_utf8_slow(std::string_view text, std::size_t& pos) {
  const int n = sequence_at(text, pos);
  if (n < 0) {
    pos += static_cast<std::size_t>(-n);
    return REPLACEMENT_CHAR;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(text.data() + pos);
  // Each case masks off the lead's length marker and appends six payload bits per continuation
  // byte; E2 82 AC gives 0x2 << 12 | 0x02 << 6 | 0x2C = U+20AC.
  char32_t c = 0;
  switch (n) {
    case 2:
      c = (char32_t{p[0]} & 0x1F) << 6 | (p[1] & 0x3F);
      break;
    case 3:
      c = (char32_t{p[0]} & 0x0F) << 12 | (char32_t{p[1]} & 0x3F) << 6 | (p[2] & 0x3F);
      break;
    default:
      c = (char32_t{p[0]} & 0x07) << 18 | (char32_t{p[1]} & 0x3F) << 12 | (char32_t{p[2]} & 0x3F) << 6 |
          (p[3] & 0x3F);
      break;
  }
  pos += static_cast<std::size_t>(n);
  return c;
}

// The thresholds 0x80, 0x800 and 0x10000 pick the shortest form; U+00E9 gives 0xC0 | 3 = C3 and
// 0x80 | 0x29 = A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    const char bytes[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 2);
  } else if (c < 0x10000) {
    const char bytes[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[4] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                           static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 4);
  }
}

// Steps as decode_utf8 would, so an ill-formed run counts once: "a\xFF" is two characters.
std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
    } else {
      pos += utf8_sequence_length(text, pos);
    }
    ++count;
  }
  return count;
}

// Stops at the end of the text when it holds fewer than n characters, which is how text.size()
// comes back.
std::size_t byte_offset_of_char(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < text.size(); ++i) {
    pos += static_cast<unsigned char>(text[pos]) < 0x80 ? 1 : utf8_sequence_length(text, pos);
  }
  return pos;
}

bool is_valid_utf8(std::string_view text) {
  // Cached catalogs run to tens of megabytes of mostly ASCII: eight bytes
  // without a high bit are passed over at once.
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The eight-byte test needs a whole word left, so the last bytes go one by one; memcpy reads
    // the word without any alignment requirement.
    if (text.size() - pos >= sizeof(std::uint64_t)) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + pos, sizeof word);
      if ((word & HIGH_BITS) == 0) {
        pos += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const int n = sequence_at(text, pos);
    // Any ill-formed subsequence, even a truncated one at the very end, makes the whole text
    // invalid.
    if (n < 0) return false;
    pos += static_cast<std::size_t>(n);
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Well-formed sequences are copied as bytes, not re-encoded; each ill-formed run becomes the
    // three bytes EF BF BD, so the output can outgrow the reserved size.
    const int n = static_cast<unsigned char>(text[pos]) < 0x80 ? 1 : sequence_at(text, pos);
    if (n > 0) {
      out.append(text.substr(pos, static_cast<std::size_t>(n)));
      pos += static_cast<std::size_t>(n);
    } else {
      append_utf8(out, REPLACEMENT_CHAR);
      pos += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

std::string to_lower_full(std::string_view text) {
  // A pure-ASCII text is lower-cased byte by byte, with no ICU call and no UTF-16 round trip; only
  // A..Z change.
  bool ascii = true;
  for (const char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    std::string out(text);
    for (char& ch : out) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + ('a' - 'A'));
    }
    return out;
  }
  // The root locale gives the language-neutral mapping (final sigma included,
  // no Turkish dotless i), whatever the user's locale is.
  const std::string valid = to_valid_utf8(text);
  icu::UnicodeString wide = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
  wide.toLower(icu::Locale::getRoot());
  std::string out;
  wide.toUTF8String(out);
  return out;
}

}  // namespace vlk
