// toml++ 3.3 tells white space from other characters through a generated
// table with holes: asked about a character of U+00A1..U+0499,
// U+2C5E..U+3057 (but U+3000) or U+FB26..U+FEFE, it reaches code it marks
// unreachable, which is undefined behaviour. It asks about every character
// it meets between tokens, and about some inside multi-line strings, so a
// stray "é" after a value was enough. The parser is therefore handed a copy
// in which each such character is a stand-in it answers about correctly: a
// character beyond the Basic Multilingual Plane, which it treats as it
// treats them (not white space, not a control, not part of a bare key), so
// the copy parses as the text would. The keys and strings it gives back get
// the text's own characters again.
//
// A stand-in must never be a character the parser could also give back for
// the text itself, or that character would come back as another. So the
// stand-ins are the characters beyond the BMP, from U+F0000 (private use) on
// and round to U+10000, that the text neither holds nor could spell with a
// \U escape; a valid file reads the same with them as without.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlk {

class TomlParserText {
 public:
  // The copy of valid UTF-8 `text` for the parser. Nothing only when the
  // text leaves too few characters free to stand in: it would have to hold
  // over a million distinct ones, over 4 MiB of them.
  static std::optional<TomlParserText> of(std::string_view text);

  // What the parser reads.
  const std::string& text() const { return text_; }

  // A key or string the parser gave back, with the text's own characters.
  std::string own(std::string_view parsed) const;

 private:
  std::string text_;
  // The places among the candidates (see the .cpp) of the characters beyond
  // the BMP that the text holds or spells, ascending; empty when it needed no
  // stand-in.
  std::vector<std::uint32_t> taken_;
  bool stand_ins_ = false;
};

}  // namespace vlk
