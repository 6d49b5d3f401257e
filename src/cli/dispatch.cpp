/*
 * Sends a parsed command line to the code that runs it. With no command given, JSON mode gets the
 * help output and otherwise the overview page is printed. A command is handled by visiting the
 * command variant with one lambda per alternative. Search, cache, mcp and help reach their
 * runners, and every other command returns a "not available in this build" error.
 */
#include "cli/dispatch.hpp"

#include <fmt/format.h>

#include "cli/overview.hpp"
#include "cache_cmd/cache_command.hpp"
#include "cli/surface.hpp"
#include "find/search_command.hpp"
#include "help/help_command.hpp"
#include "mcp/mcp_command.hpp"
#include "output/terminal.hpp"

namespace vlk {
namespace {

// Merges the lambdas into one callable, so std::visit calls the lambda whose parameter type
// matches the variant's active alternative.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

Status unavailable(std::string_view command) { return std::unexpected(not_in_this_build(command)); }

}  // namespace

// The message quotes the program name followed by the command, then adds a "Try:" line on the next
// line.
Error not_in_this_build(std::string_view command) {
  return Error(fmt::format("`{} {}` is not available in this build\n  Try:   use a build that includes it",
                           program_name(), command));
}

Status run(Cli cli, const RunSettings& settings) {
  if (!cli.command) {
    if (settings.json) return run_help(std::nullopt, true, settings.color);
    return print_overview(settings);
  }
  return std::visit(
      Overloaded{
          [&](cmd::Search& search) -> Status {
            // OFFLINE is process-wide state, and it is set before run_search starts so that
            // anything reading it during the search sees it.
            if (search.offline) OFFLINE.store(true);
            SearchArgs args{std::move(search.query), std::move(search.selection), search.limit, search.sort,
                            search.refresh,          search.offline,              std::nullopt};
            // A zero timeout is read as "not given", so args.timeout_s stays std::nullopt.
            if (search.timeout_s != 0) args.timeout_s = search.timeout_s;
            return run_search(args, settings);
          },
          [&](cmd::Sources&) -> Status { return unavailable("sources"); },
          [&](cmd::Inspect& inspect) -> Status {
            // --offline is still recorded even though the command then reports that it is
            // unavailable.
            if (inspect.offline) OFFLINE.store(true);
            return unavailable("inspect");
          },
          [&](cmd::Mcp&) -> Status { return run_mcp(cli); },
          [&](cmd::Bench&) -> Status { return unavailable("bench"); },
          [&](cmd::Cache& cache) -> Status { return run_cache_command(cache, settings); },
          [&](cmd::Doctor&) -> Status { return unavailable("doctor"); },
          [&](cmd::Completion&) -> Status { return unavailable("completion"); },
          [&](cmd::Man&) -> Status { return unavailable("man"); },
          [&](cmd::Help& help) -> Status { return run_help(help.topic, settings.json, settings.color); },
      },
      *cli.command);
}

}  // namespace vlk
