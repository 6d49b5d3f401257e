// The page shown when the command line names no command: the program's name
// and version, the commands in three groups with their one-line
// descriptions, and a footer that points to -h and --help.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

struct OverviewGroup {
  std::string_view heading;
  std::span<const std::string_view> commands;
};

extern const std::array<OverviewGroup, 3> OVERVIEW_GROUPS;

// The page, styled; `plain` picks the ASCII bullet.
std::string render_overview(bool plain, std::string_view program_name);

// Writes the page to stdout through a writer for the colour choice.
Status print_overview(const RunSettings& settings);

}  // namespace vlk
