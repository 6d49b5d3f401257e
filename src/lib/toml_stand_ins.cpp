#include "lib/toml_stand_ins.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "lib/unicode.hpp"

namespace vlk {
namespace {

struct Hole {
  char32_t first;
  char32_t last;
  constexpr std::size_t size() const { return last - first + 1; }
};

// U+3000 lies in the second, but the table answers it: it is white space.
constexpr std::array<Hole, 3> HOLES = {{{0xA1, 0x499}, {0x2C5E, 0x3057}, {0xFB26, 0xFEFE}}};
constexpr char32_t ANSWERED_IN_HOLE = 0x3000;
constexpr std::size_t SLOT_COUNT = HOLES[0].size() + HOLES[1].size() + HOLES[2].size();

// The candidates are the 2^20 characters beyond the BMP, placed from
// U+F0000 up to U+10FFFF, then from U+10000: private use first, and room for
// every stand-in in any text under 4 MiB.
constexpr char32_t FIRST_BEYOND_BMP = 0x10000;
constexpr std::uint32_t CANDIDATE_COUNT = 0x100000;
constexpr std::uint32_t FIRST_CANDIDATE_OFFSET = 0xE0000;  // U+F0000's offset from U+10000

std::uint32_t place_of(char32_t c) {
  return (c - FIRST_BEYOND_BMP + (CANDIDATE_COUNT - FIRST_CANDIDATE_OFFSET)) % CANDIDATE_COUNT;
}
char32_t candidate_at(std::uint32_t place) {
  return FIRST_BEYOND_BMP + (place + FIRST_CANDIDATE_OFFSET) % CANDIDATE_COUNT;
}

// The slot of `c` among the characters of the holes, or nothing when the
// parser may be asked about it.
std::optional<std::size_t> slot_of(char32_t c) {
  if (c == ANSWERED_IN_HOLE) return std::nullopt;
  std::size_t slot = 0;
  for (const Hole& hole : HOLES) {
    if (c >= hole.first && c <= hole.last) return slot + (c - hole.first);
    slot += hole.size();
  }
  return std::nullopt;
}

// The character of a slot below SLOT_COUNT.
char32_t hole_character(std::size_t slot) {
  std::size_t hole = 0;
  while (slot >= HOLES[hole].size()) slot -= HOLES[hole++].size();
  return HOLES[hole].first + static_cast<char32_t>(slot);
}

bool needs_stand_ins(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();)
    if (slot_of(decode_utf8(text, pos))) return true;
  return false;
}

// A \U with eight hex digits may spell a character in a basic string. Taken
// wherever it stands (a comment, a literal string, after an escaped
// backslash): one candidate fewer costs nothing, telling escapes apart
// would mean reading TOML twice.
void add_spelled(std::string_view text, std::vector<std::uint32_t>& taken) {
  constexpr std::size_t HEX_DIGITS = 8;
  for (std::size_t at = text.find("\\U"); at != std::string_view::npos; at = text.find("\\U", at + 1)) {
    const char* digits = text.data() + at + 2;
    if (text.size() - at - 2 < HEX_DIGITS) break;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits, digits + HEX_DIGITS, value, 16);
    if (error == std::errc{} && end == digits + HEX_DIGITS && value >= FIRST_BEYOND_BMP && value <= 0x10FFFF)
      taken.push_back(place_of(value));
  }
}

// The places of the characters beyond the BMP that `text` holds or spells.
std::vector<std::uint32_t> taken_places(std::string_view text) {
  std::vector<std::uint32_t> taken;
  for (std::size_t pos = 0; pos < text.size();)
    if (const char32_t c = decode_utf8(text, pos); c >= FIRST_BEYOND_BMP) taken.push_back(place_of(c));
  add_spelled(text, taken);
  std::sort(taken.begin(), taken.end());
  taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
  return taken;
}

// Slot i stands in as the i-th candidate not taken; nothing when too few are left.
std::optional<std::vector<char32_t>> stand_ins_beside(const std::vector<std::uint32_t>& taken) {
  if (CANDIDATE_COUNT - taken.size() < SLOT_COUNT) return std::nullopt;
  std::vector<char32_t> stand_ins;
  stand_ins.reserve(SLOT_COUNT);
  auto next_taken = taken.begin();
  for (std::uint32_t place = 0; stand_ins.size() < SLOT_COUNT; ++place) {
    if (next_taken != taken.end() && *next_taken == place) ++next_taken;
    else stand_ins.push_back(candidate_at(place));
  }
  return stand_ins;
}

// The character of the holes `c` stands in for, or nothing when `c` is the
// text's own.
std::optional<char32_t> stood_in_for(char32_t c, const std::vector<std::uint32_t>& taken) {
  if (c < FIRST_BEYOND_BMP) return std::nullopt;
  const std::uint32_t place = place_of(c);
  const auto taken_from = std::lower_bound(taken.begin(), taken.end(), place);
  if (taken_from != taken.end() && *taken_from == place) return std::nullopt;
  // A free candidate stands in for the slot its rank among the free ones names.
  const std::size_t rank = place - static_cast<std::size_t>(taken_from - taken.begin());
  if (rank >= SLOT_COUNT) return std::nullopt;
  return hole_character(rank);
}

}  // namespace

std::optional<TomlParserText> TomlParserText::of(std::string_view text) {
  TomlParserText copy;
  if (!needs_stand_ins(text)) {
    copy.text_ = std::string(text);
    return copy;
  }
  copy.taken_ = taken_places(text);
  const auto stand_ins = stand_ins_beside(copy.taken_);
  if (!stand_ins) return std::nullopt;
  copy.stand_ins_ = true;
  copy.text_.reserve(text.size() + text.size() / 2);
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = decode_utf8(text, pos);
    if (const auto slot = slot_of(c)) append_utf8(copy.text_, (*stand_ins)[*slot]);
    else copy.text_.append(text.substr(start, pos - start));
  }
  return copy;
}

std::string TomlParserText::own(std::string_view parsed) const {
  if (!stand_ins_) return std::string(parsed);
  std::string out;
  out.reserve(parsed.size());
  for (std::size_t pos = 0; pos < parsed.size();) {
    const std::size_t start = pos;
    if (const auto original = stood_in_for(decode_utf8(parsed, pos), taken_)) append_utf8(out, *original);
    else out.append(parsed.substr(start, pos - start));
  }
  return out;
}

}  // namespace vlk
