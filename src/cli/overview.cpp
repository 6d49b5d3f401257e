/*
 * Builds the page shown when no command is given. It prints a title line with a bullet, the root's
 * name and its version, then each group's heading. Each group lists its commands, looked up by
 * name in the surface table, along with their visible aliases and one-line about text. A name that
 * is missing from the table is skipped, and a footer points to -h and --help.
 */
#include "cli/overview.hpp"

#include <fmt/format.h>

#include "cli/surface.hpp"
#include "output/color.hpp"
#include "output/style.hpp"
#include "output/terminal.hpp"

namespace vlk {
namespace {

constexpr Style HEADING = HEADING_STYLE;
constexpr Style COMMAND = OK_STYLE;
constexpr Style DIM = DIM_STYLE;

// These arrays have static storage, so the spans in OVERVIEW_GROUPS stay valid.
constexpr std::array<std::string_view, 4> SEARCH_GROUP{"search", "sources", "inspect", "mcp"};
constexpr std::array<std::string_view, 3> UPKEEP_GROUP{"bench", "cache", "doctor"};
constexpr std::array<std::string_view, 2> SHELL_GROUP{"completion", "help"};

}  // namespace

const std::array<OverviewGroup, 3> OVERVIEW_GROUPS{{
    {"Search", SEARCH_GROUP},
    {"Upkeep", UPKEEP_GROUP},
    {"Shell", SHELL_GROUP},
}};

std::string render_overview(bool plain, std::string_view program_name) {
  const CommandSpec& root = cli_command();
  std::string page = fmt::format("{} {}\n", HEADING.paint(fmt::format("{} {}", plain ? "*" : "◆", root.name)),
                                 DIM.paint(fmt::format("v{}", root.version)));
  for (const OverviewGroup& group : OVERVIEW_GROUPS) {
    page += "\n" + HEADING.paint(fmt::format("{}:", group.heading)) + "\n";
    for (std::string_view name : group.commands) {
      const CommandSpec* command = find_command(root, name);
      if (command == nullptr) continue;
      std::string label(command->name);
      for (const AliasSpec& alias : command->aliases)
        if (alias.visible) label += fmt::format(", {}", alias.name);
      // The label is padded to 11 characters before painting, so the descriptions line up; a
      // longer label pushes its description to the right.
      page += fmt::format("  {} {}\n", COMMAND.paint(fmt::format("{:<11}", label)), command->about);
    }
  }
  page += "\n" + DIM.paint(fmt::format("run {0} -h for a summary, {0} --help for everything", program_name)) + "\n";
  return page;
}

Status print_overview(const RunSettings& settings) {
  // The page is always built styled, and the writer keeps or strips the styling according to
  // settings.color.
  return color_writer(StdStream::Stdout, settings.color).write(render_overview(settings.plain, program_name()));
}

}  // namespace vlk
