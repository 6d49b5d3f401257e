#include "cache/plain_record.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cache/entry_members.hpp"
#include "lib/unicode.hpp"

namespace vlk::entry_stream_detail {
namespace {

// Most records are an object of known members holding plain strings (no
// escapes), whole numbers, null or a list of plain strings. Such a record is
// read here in one pass, each string taken whole. This pass accepts only
// text that is valid JSON and means the same as the parser would read it;
// on anything else (escapes, unknown or repeated members, other types,
// numbers other than plain digits) it gives up and the record goes to the
// parser, which decides and words any error.

class PlainRecordReader {
 public:
  explicit PlainRecordReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  bool read(Dataset& record) {
    std::uint32_t seen = 0;
    skip_space();
    if (!take('{')) return false;
    skip_space();
    if (at_ < end_ && *at_ == '}') return false;  // no title: the parser words it
    for (;;) {
      std::string_view name;
      if (!plain_string(name)) return false;
      const Slot slot = record_slot(name);
      if (slot == Slot::Ignored) return false;
      const std::uint32_t bit = 1u << static_cast<unsigned>(slot);
      if ((seen & bit) != 0) return false;
      seen |= bit;
      skip_space();
      if (!take(':')) return false;
      skip_space();
      if (!value(slot, record)) return false;
      skip_space();
      if (take(',')) {
        skip_space();
        continue;
      }
      if (!take('}')) return false;
      break;
    }
    skip_space();
    constexpr std::uint32_t REQUIRED = (1u << static_cast<unsigned>(Slot::Title)) | (1u << static_cast<unsigned>(Slot::Url));
    return at_ == end_ && (seen & REQUIRED) == REQUIRED;
  }

 private:
  void skip_space() {
    while (at_ < end_ && is_space(*at_)) ++at_;
  }
  static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  bool take(char c) {
    if (at_ >= end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  // A string without escapes and control characters, valid UTF-8.
  bool plain_string(std::string_view& out) {
    if (!take('"')) return false;
    const char* start = at_;
    bool ascii = true;
    while (at_ < end_) {
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') break;
      if (c == '\\' || c < 0x20) return false;
      if (c >= 0x80) ascii = false;
      ++at_;
    }
    if (at_ >= end_) return false;
    out = std::string_view(start, static_cast<std::size_t>(at_ - start));
    ++at_;
    return ascii || is_valid_utf8(out);
  }

  bool is_null() {
    if (end_ - at_ < 4 || std::memcmp(at_, "null", 4) != 0) return false;
    at_ += 4;
    return true;
  }

  // Digits without sign, fraction or exponent that fit in 64 bits.
  bool plain_u64(std::uint64_t& out) {
    const char* start = at_;
    std::uint64_t number = 0;
    while (at_ < end_ && *at_ >= '0' && *at_ <= '9') {
      const auto digit = static_cast<std::uint64_t>(*at_ - '0');
      if (number > (UINT64_MAX - digit) / 10) return false;
      number = number * 10 + digit;
      ++at_;
    }
    if (at_ == start || (*start == '0' && at_ - start > 1)) return false;
    if (at_ < end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) return false;
    out = number;
    return true;
  }

  bool text(std::string& field) {
    std::string_view view;
    if (!plain_string(view)) return false;
    field.assign(view);
    return true;
  }
  bool optional_text(std::optional<std::string>& field) {
    if (is_null()) return true;
    std::string_view view;
    if (!plain_string(view)) return false;
    field.emplace(view);
    return true;
  }
  bool optional_u64(std::optional<std::uint64_t>& field) {
    if (is_null()) return true;
    std::uint64_t number = 0;
    if (!plain_u64(number)) return false;
    field = number;
    return true;
  }
  bool aliases(std::vector<std::string>& list) {
    if (!take('[')) return false;
    skip_space();
    if (take(']')) return true;
    for (;;) {
      std::string_view view;
      if (!plain_string(view)) return false;
      list.emplace_back(view);
      skip_space();
      if (take(']')) return true;
      if (!take(',')) return false;
      skip_space();
    }
  }

  bool value(Slot slot, Dataset& record) {
    switch (slot) {
      case Slot::Title: return text(record.title);
      case Slot::Url: return text(record.url);
      case Slot::Description: return optional_text(record.description);
      case Slot::Publisher: return optional_text(record.publisher);
      case Slot::Doi: return optional_text(record.doi);
      case Slot::License: return optional_text(record.license);
      case Slot::Updated: return optional_text(record.updated);
      case Slot::SizeBytes: return optional_u64(record.size_bytes);
      case Slot::Popularity: return optional_u64(record.popularity);
      case Slot::AliasList: return aliases(record.aliases);
      default: return false;
    }
  }

  const char* at_;
  const char* end_;
};

}  // namespace

bool read_plain_record(std::string_view text, Dataset& record) { return PlainRecordReader(text).read(record); }

}  // namespace vlk::entry_stream_detail
