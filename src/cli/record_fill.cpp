/*
 * Turns checked value texts into field values: a choice's position in its row's list (0 when no
 * name matches exactly) and a whole number's magnitude (0 when unreadable or negative).
 */
#include "cli/record_fill.hpp"

namespace vlk::record_fill {

std::size_t choice_index(const ArgSpec& arg, std::string_view text) {
  const auto choices = choices_of(arg.list);
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i].name == text) return i;
  return 0;
}

std::uint64_t whole_value(std::string_view text) {
  const auto number = parse_whole_number(text, true);
  return number && !number->negative ? number->magnitude : 0;
}

}  // namespace vlk::record_fill
