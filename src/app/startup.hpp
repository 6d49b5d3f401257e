// The program start: from the raw arguments to one command run and its exit
// status. It parses, reports usage errors (status 2; 0 for help and version
// displays), fixes the process-wide output settings once, before any other
// thread exists, runs the dispatcher and reports its error (status 1, or 0
// for a broken pipe).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command_line.hpp"
#include "lib/settings.hpp"

namespace vlk {

// What every command is given, from the parsed global flags.
RunSettings run_settings_for(const Cli& cli);

StatusMode status_mode_for(const Cli& cli, bool stderr_is_terminal);

// VELKARIS_CACHE_MAX_MB: nothing when unset; the budget in bytes for a whole
// number of megabytes from 1 to 10000 (Unicode white space around it is
// trimmed, one leading "+" allowed); else the usage error's message.
std::expected<std::optional<std::uint64_t>, std::string> cache_budget_from(const std::optional<std::string>& raw);

// The file name of the program path, as usage lines show it.
std::string bin_name_from_argv0(const char* argv0);

// The whole start-up; returns the exit status. Expects SIGPIPE to be ignored
// and the program name to be recorded already.
int run_program(int argc, char** argv);

}  // namespace vlk
