// Reads a TOML text that holds only strings at its top level, as toml++ reads
// it, past toml++'s faults: only texts of key = string lines reach it
// (lib/toml_string_lines), characters it cannot classify reach it as
// stand-ins (lib/toml_stand_ins) and its failed invariant checks as parse
// errors (lib/toml_checked). Nothing when the text does not parse or holds
// anything but strings at its top level (tables from headers and dotted keys
// included).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vlk {

using TomlStrings = std::map<std::string, std::string, std::less<>>;

// `text` is valid UTF-8.
std::optional<TomlStrings> toml_top_level_strings(std::string_view text);

}  // namespace vlk
