// Reading the environment: a variable counts only when it holds valid UTF-8
// with something besides white space.
#pragma once

#include <optional>
#include <string>

namespace vlk {

// The variable's value trimmed of Unicode white space; nothing when it is
// unset, not UTF-8, or empty after trimming.
std::optional<std::string> env_nonempty(const char* name);

}  // namespace vlk
