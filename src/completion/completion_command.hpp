// `completion SHELL`: writes the shell's completion script for the name the
// program was started under to stdout in one write. On a terminal it writes
// no script: one stage line on stderr says where to save it instead.
#pragma once

#include <string>
#include <string_view>

#include "cli/command_line.hpp"
#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

// Where the shell's script goes, for a program name: "> ~/.zfunc/_vlk ...".
std::string save_hint(Shell shell, std::string_view program);

Status run_completion(Shell shell, const RunSettings& settings);

}  // namespace vlk
