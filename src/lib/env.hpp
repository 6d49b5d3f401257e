// Reading the environment: the one place the program asks for a variable,
// so that every rule about what counts as set lives here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vlk {

// The variable's value exactly as set, empty included; nothing when unset.
std::optional<std::string> env_value(std::string_view name);

// The variable's value trimmed of Unicode white space; nothing when it is
// unset, not UTF-8, or empty after trimming.
std::optional<std::string> env_nonempty(std::string_view name);

}  // namespace vlk
