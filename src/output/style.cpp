/*
 * Turns a Style's effect bits and optional foreground colour into SGR escape bytes, and wraps text
 * in them followed by the reset, leaving plain styles untouched.
 */
#include "output/style.hpp"

#include <fmt/format.h>

namespace vlk {

std::string Style::render() const {
  std::string out;
  if (has(Effect::Bold)) out += "\x1b[1m";
  if (has(Effect::Dimmed)) out += "\x1b[2m";
  if (has(Effect::Italic)) out += "\x1b[3m";
  if (has(Effect::Underline)) out += "\x1b[4m";
  if (fg_) {
    const unsigned index = static_cast<unsigned>(*fg_);
    // Base colours map to 30..37 and bright ones to 90..97. For example, Blue (index 4) gives 34,
    // and BrightBlack (index 8) gives 90.
    const unsigned code = index < 8 ? 30 + index : 90 + (index - 8);
    out += fmt::format("\x1b[{}m", code);
  }
  return out;
}

std::string Style::paint(std::string_view text) const {
  if (is_plain()) return std::string(text);
  std::string out = render();
  out += text;
  out += SGR_RESET;
  return out;
}

}  // namespace vlk
