// The look at the raw arguments before they are parsed, so that even a
// usage error honours --json, --plain, --no-color and --color. It knows
// nothing of which options take values and stops at the first "--".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/settings.hpp"

namespace vlk {

struct PreScan {
  bool json = false;
  bool plain = false;
  bool no_color = false;
  ColorChoice color = ColorChoice::Auto;
};

// `args` are the arguments after the program path.
PreScan prescan_args(std::span<const std::string> args);

// The colour choice named by `text`, ASCII letter case ignored.
std::optional<ColorChoice> color_choice_from_str(std::string_view text);

// The colour of the parser's own output: never under --plain or --no-color.
ColorChoice parser_color(const PreScan& scan);

}  // namespace vlk
