// Tells a TOML text made only of `key = "string"` lines, comments and blank
// lines from any other, before toml++ reads it. Each value of another kind
// (a date, number, boolean, array or inline table) and each table (a header
// or a dotted key) makes a text count as absent anyway, so toml++ is never
// asked to scan one: its date scanner can step back further than the history
// it keeps, a check inside a function that may not throw.
//
// The scan ends keys, strings and comments where toml++ 3.3 ends them, for
// every text toml++ reads without error (and so never turns away a text it
// would read as top-level strings only); where toml++ would stop with an
// error it may answer either way, since toml++ reads nothing past that point.
// Every decision is made on an ASCII byte, so it reads UTF-8 bytewise.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vlk {

// How many key = string lines `text` holds, or nothing when it holds
// anything but those, comments and blank lines. One leading UTF-8
// byte-order mark is skipped, as toml++ skips it.
std::optional<std::size_t> toml_string_line_count(std::string_view text);

}  // namespace vlk
