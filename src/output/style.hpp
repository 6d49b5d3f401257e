// Terminal styles as ANSI SGR sequences. A style is a set of effects plus an
// optional foreground colour; it renders as the effect sequences, then the
// colour sequence. A styled text is those sequences, the text and the reset
// ESC [0m; a style with neither effects nor colour writes nothing at all, not
// even the reset. Whether the bytes reach the terminal is decided later by
// the colour-aware writer (color.hpp), so styling never looks at settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vlk {

// The eight base colours (ESC [30m..37m) and their bright twins (ESC [90m..97m).
enum class Color : std::uint8_t {
  Black = 0, Red, Green, Yellow, Blue, Magenta, Cyan, White,
  BrightBlack, BrightRed, BrightGreen, BrightYellow, BrightBlue, BrightMagenta, BrightCyan, BrightWhite,
};

enum class Effect : std::uint8_t { Bold = 1 << 0, Dimmed = 1 << 1, Italic = 1 << 2, Underline = 1 << 3 };

inline constexpr std::string_view SGR_RESET = "\x1b[0m";

class Style {
 public:
  constexpr Style() = default;

  [[nodiscard]] constexpr Style with(Effect effect) const {
    Style copy = *this;
    copy.effects_ = static_cast<std::uint8_t>(copy.effects_ | static_cast<std::uint8_t>(effect));
    return copy;
  }
  [[nodiscard]] constexpr Style bold() const { return with(Effect::Bold); }
  [[nodiscard]] constexpr Style fg(Color color) const {
    Style copy = *this;
    copy.fg_ = color;
    return copy;
  }

  constexpr bool has(Effect effect) const { return (effects_ & static_cast<std::uint8_t>(effect)) != 0; }
  constexpr std::optional<Color> foreground() const { return fg_; }
  constexpr bool is_plain() const { return effects_ == 0 && !fg_.has_value(); }

  // The opening sequences ("" for a plain style).
  std::string render() const;
  // ESC [0m, or "" for a plain style.
  std::string_view render_reset() const { return is_plain() ? std::string_view{} : SGR_RESET; }
  // Opening sequences, the text, the reset.
  std::string paint(std::string_view text) const;

  friend constexpr bool operator==(const Style&, const Style&) = default;

 private:
  std::uint8_t effects_ = 0;
  std::optional<Color> fg_;
};

// The program's fixed styles.
inline constexpr Style STAGE_STYLE = Style{}.bold().fg(Color::Blue);
inline constexpr Style OK_STYLE = Style{}.bold().fg(Color::Green);
inline constexpr Style WARNING_STYLE = Style{}.fg(Color::Yellow);
inline constexpr Style ERROR_STYLE = Style{}.bold().fg(Color::Red);
inline constexpr Style PROGRESS_STYLE = Style{}.fg(Color::Blue);
// Reports on stdout: headings, and secondary text such as notes and hints.
inline constexpr Style HEADING_STYLE = Style{}.bold().fg(Color::Blue);
inline constexpr Style DIM_STYLE = Style{}.fg(Color::BrightBlack);

}  // namespace vlk
