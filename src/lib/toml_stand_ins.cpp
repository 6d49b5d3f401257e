#include "lib/toml_stand_ins.hpp"

#include <array>

#include "lib/unicode.hpp"

namespace vlk {
namespace {

struct Hole {
  char32_t first;
  char32_t last;
  constexpr char32_t size() const { return last - first + 1; }
};

// U+3000 lies in the second, but the table answers it: it is white space.
constexpr std::array<Hole, 3> HOLES = {{{0xA1, 0x499}, {0x2C5E, 0x3057}, {0xFB26, 0xFEFE}}};
constexpr char32_t ANSWERED_IN_HOLE = 0x3000;

// One stand-in for each character of the holes, in their order.
constexpr char32_t STAND_IN_FIRST = 0xF0000;
constexpr char32_t STAND_IN_END = STAND_IN_FIRST + HOLES[0].size() + HOLES[1].size() + HOLES[2].size();

// The stand-in of `c`, or nothing when the parser may be asked about it.
std::optional<char32_t> stand_in_for(char32_t c) {
  if (c == ANSWERED_IN_HOLE) return std::nullopt;
  char32_t stand_in = STAND_IN_FIRST;
  for (const Hole& hole : HOLES) {
    if (c >= hole.first && c <= hole.last) return stand_in + (c - hole.first);
    stand_in += hole.size();
  }
  return std::nullopt;
}

bool is_stand_in(char32_t c) { return c >= STAND_IN_FIRST && c < STAND_IN_END; }

char32_t original_of(char32_t stand_in) {
  char32_t offset = stand_in - STAND_IN_FIRST;
  for (const Hole& hole : HOLES) {
    if (offset < hole.size()) return hole.first + offset;
    offset -= hole.size();
  }
  return stand_in;
}

// The escapes a string may spell a character of planes 15 and 16 with.
bool holds_plane_15_or_16_escape(std::string_view text) {
  for (const std::string_view escape : {"\\U000F", "\\U000f", "\\U0010"})
    if (text.find(escape) != std::string_view::npos) return true;
  return false;
}

}  // namespace

std::optional<TomlParserText> toml_parser_text(std::string_view text) {
  TomlParserText copy;
  copy.text.reserve(text.size());
  bool own_stand_in = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = decode_utf8(text, pos);
    own_stand_in = own_stand_in || is_stand_in(c);
    if (const auto stand_in = stand_in_for(c)) {
      append_utf8(copy.text, *stand_in);
      copy.stand_ins = true;
    } else {
      copy.text.append(text.substr(start, pos - start));
    }
  }
  if (copy.stand_ins && (own_stand_in || holds_plane_15_or_16_escape(text))) return std::nullopt;
  return copy;
}

std::string without_toml_stand_ins(std::string_view parsed) {
  std::string out;
  out.reserve(parsed.size());
  for (std::size_t pos = 0; pos < parsed.size();) {
    const std::size_t start = pos;
    const char32_t c = decode_utf8(parsed, pos);
    if (is_stand_in(c)) append_utf8(out, original_of(c));
    else out.append(parsed.substr(start, pos - start));
  }
  return out;
}

}  // namespace vlk
