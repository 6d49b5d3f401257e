// The texts the command line shows of itself: -h (a summary), --help (all of
// it), the usage line, the version line. All are rendered from the surface
// table, styled; the writer that prints them keeps or strips the styling.
//
// A command is named by its path from the top level (the top level first).
// `bin_name` is the name the usage lines give the program.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/surface.hpp"

namespace vlk {

using CommandPath = std::span<const CommandSpec* const>;

enum class HelpForm : unsigned char { Short, Long };

// The parser's own flags: -h/--help at every level, -V/--version where the
// command has a version (the top level).
inline constexpr std::string_view HELP_FLAG_SHORT_TEXT = "Print help (--help shows more)";
inline constexpr std::string_view HELP_FLAG_LONG_TEXT = "Print help (-h shows a summary)";
inline constexpr std::string_view VERSION_FLAG_TEXT = "Print version";

// The whole help page of the last command of `path`, ending with a line break.
std::string render_help(CommandPath path, std::string_view bin_name, HelpForm form);

// "Usage: vlk search [OPTIONS] <QUERY>..." without a line break.
std::string render_usage(CommandPath path, std::string_view bin_name);

// "velkaris 0.9.0\n".
std::string render_version(const CommandSpec& root);

// The path to a top-level command whose name or alias is `name`; empty
// when there is none.
std::vector<const CommandSpec*> command_path(const CommandSpec& root, std::string_view name);

}  // namespace vlk
