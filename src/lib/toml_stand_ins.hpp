// toml++ 3.3 tells white space from other characters through a generated
// table with holes: asked about a character of U+00A1..U+0499,
// U+2C5E..U+3057 (but U+3000) or U+FB26..U+FEFE, it reaches code it marks
// unreachable, which is undefined behaviour. It asks about every character
// it meets between tokens, and about some inside multi-line strings, so a
// stray "é" after a value was enough. The parser is therefore handed a copy
// in which each such character is a private-use character of plane 15 that
// it answers about correctly. Every other test it makes (white space,
// control, surrogate, bare-key character) holds alike for both, so the copy
// parses as the text would; the strings it gives back get their own
// characters again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vlk {

struct TomlParserText {
  std::string text;         // what the parser reads
  bool stand_ins = false;   // whether any character was replaced
};

// The copy of valid UTF-8 `text` for the parser. Nothing when stand-ins were
// needed but the text could make one of its own (written as it is, or as a
// \U escape into plane 15 or 16), which would then read back as another
// character.
std::optional<TomlParserText> toml_parser_text(std::string_view text);

// A key or string the parser gave back from a copy with stand-ins, with the
// text's own characters again.
std::string without_toml_stand_ins(std::string_view parsed);

}  // namespace vlk
