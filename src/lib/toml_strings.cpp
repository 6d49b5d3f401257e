#include "lib/toml_strings.hpp"

#include "lib/toml_checked.hpp"
#include "lib/toml_stand_ins.hpp"
#include "lib/toml_string_lines.hpp"

namespace vlk {
namespace {

std::optional<toml::table> parse_toml(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (...) {  // toml::parse_error, TomlCheckFailed, or no memory for a huge one
    return std::nullopt;
  }
}

}  // namespace

std::optional<TomlStrings> toml_top_level_strings(std::string_view text) {
  if (!toml_string_line_count(text)) return std::nullopt;
  const auto parser_text = TomlParserText::of(text);
  if (!parser_text) return std::nullopt;
  const auto table = parse_toml(parser_text->text());
  if (!table) return std::nullopt;
  TomlStrings strings;
  for (const auto& [key, node] : *table) {
    const auto* value = node.as_string();
    if (value == nullptr) return std::nullopt;
    strings.emplace(parser_text->own(key.str()), parser_text->own(value->get()));
  }
  return strings;
}

}  // namespace vlk
