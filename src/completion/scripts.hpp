// The completion script of each shell for a program name ("vlk" or
// "velkaris"), generated from the surface table through the completion
// model. Each script finds where the command line stands (which command,
// whether the previous word is an option awaiting its value) by the same
// walk the parser makes, then offers subcommands, options or values.
#pragma once

#include <string>
#include <string_view>

#include "cli/command_line.hpp"
#include "cli/surface.hpp"

namespace vlk {

std::string bash_script(const CommandSpec& root, std::string_view program);
std::string zsh_script(const CommandSpec& root, std::string_view program);
std::string fish_script(const CommandSpec& root, std::string_view program);
std::string elvish_script(const CommandSpec& root, std::string_view program);
std::string powershell_script(const CommandSpec& root, std::string_view program);

std::string completion_script(Shell shell, const CommandSpec& root, std::string_view program);

}  // namespace vlk
