// Facts about the terminal and text laid out for it: the usable width, word
// wrapping, OSC 8 hyperlinks and the name the program was started under.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/settings.hpp"

namespace vlk {

// Absent when stdout is not a terminal. Else COLUMNS when it is an unsigned
// decimal number ("+" allowed, 0 included), else the column count of the
// first of stdout, stderr, stdin that reports a window size.
std::optional<std::uint64_t> terminal_width();

// COLUMNS as terminal_width reads it: digits with at most one leading "+",
// within 64 bits; absent for anything else.
std::optional<std::uint64_t> parse_columns(std::string_view text);

// Lines of at most `width` characters (Unicode scalar values), broken at
// runs of Unicode white space; a longer word stands alone, uncut. Without a
// width: the text unchanged as one line. Never empty.
std::vector<std::string> wrap_text(std::string_view text, std::optional<std::uint64_t> width);

// An OSC 8 hyperlink showing the URL itself when stdout is a terminal and
// colour is on for it (always, or auto with auto_color); else the bare URL.
std::string hyperlink(ColorChoice color, std::string_view url);

// Called once by main with argv[0] (may be null) before any other thread.
void set_program_name_from_argv0(const char* argv0);
// "vlk" when the file stem of argv[0] is exactly "vlk", else "velkaris".
const char* program_name();
// The rule itself, for a given argv[0].
const char* program_name_for(const char* argv0);

}  // namespace vlk
