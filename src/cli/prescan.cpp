/*
 * Scans the raw words left to right, stopping at "--", and records --json, --plain, --no-color and
 * the last --color value that names a known choice; a value that names none leaves the earlier
 * choice in place.
 */
#include "cli/prescan.hpp"

#include "cli/surface.hpp"
#include "lib/text.hpp"
#include "lib/ascii_case.hpp"

namespace vlk {

// Position i in the Colors list becomes enumerator i; surface.cpp checks at build time that the
// list holds the enumerators in order.
std::optional<ColorChoice> color_choice_from_str(std::string_view text) {
  const auto choices = choices_of(ValueList::Colors);  // in ColorChoice order
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (equals_ignoring_ascii_case(text, choices[i].name)) return static_cast<ColorChoice>(i);
  return std::nullopt;
}

PreScan prescan_args(std::span<const std::string> args) {
  PreScan scan;
  auto take_color = [&](std::string_view value) {
    if (auto choice = color_choice_from_str(value)) scan.color = *choice;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (arg == "--json") {
      scan.json = true;
    } else if (arg == "--plain") {
      scan.plain = true;
    } else if (arg == "--no-color") {
      scan.no_color = true;
    } else if (arg == "--color") {
      // The next word is consumed whatever it is, so "--color --json" reads "--json" as a colour,
      // matches no choice, and json stays false.
      if (i + 1 < args.size()) take_color(args[++i]);
    } else if (arg.size() > 7 && arg.starts_with("--color=")) {
      take_color(std::string_view(arg).substr(8));
    }
  }
  return scan;
}

ColorChoice parser_color(const PreScan& scan) {
  // Plain or no-color wins regardless of order: "--color=always --plain" still gives Never.
  return scan.plain || scan.no_color ? ColorChoice::Never : scan.color;
}

}  // namespace vlk
