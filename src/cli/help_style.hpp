// The styles of the command line's own output: help, usage and errors.
// Texts are always built styled; the colour-aware writer that prints them
// keeps or strips the sequences.
#pragma once

#include "output/style.hpp"

namespace vlk::help_style {

inline constexpr Style HEADING = Style{}.bold().fg(Color::Blue);      // section headings
inline constexpr Style USAGE = Style{}.bold().fg(Color::Blue);        // "Usage:"
inline constexpr Style ERROR = Style{}.bold().fg(Color::Red);         // "error:"
inline constexpr Style LITERAL = Style{}.bold().fg(Color::Green);     // command, flag and value names
inline constexpr Style PLACEHOLDER = Style{}.fg(Color::Yellow);       // <N>, <SECS>
inline constexpr Style VALID = Style{}.bold().fg(Color::Green);       // values an error suggests
inline constexpr Style INVALID = Style{}.fg(Color::Yellow);           // the offending value
inline constexpr Style CONTEXT = Style{};                             // [default: ...], [env: ...]

}  // namespace vlk::help_style
