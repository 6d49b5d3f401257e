// The two help topics that are not commands: the environment variables the
// program reads, and its exit statuses. The environment table is built from
// the command-line definition (every argument with a long name and a
// variable), the eight key variables and a few fixed rows, sorted by name.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/exit_codes.hpp"

namespace vlk {

// Variable name -> meaning, in byte order of the names.
std::map<std::string, std::string> environment_table();

// [{"meaning", "name"}...] in table order.
nlohmann::json environment_json();

// [{"code", "meaning"}...] in the order of EXIT_CODES.
nlohmann::json exit_codes_json();

// The text forms: one line per exit status; one row per variable with the
// meaning wrapped to `width` (nothing: one line each).
std::string exit_codes_text();
std::string environment_text(std::optional<std::uint64_t> terminal_width);

}  // namespace vlk
