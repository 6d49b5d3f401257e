#include "app/dispatch.hpp"

#include "cli/overview.hpp"
#include "bench_cmd/bench_command.hpp"
#include "cache_cmd/cache_command.hpp"
#include "completion/completion_command.hpp"
#include "doctor/doctor_command.hpp"
#include "listing/sources_command.hpp"
#include "man/man_command.hpp"
#include "cli/surface.hpp"
#include "find/search_command.hpp"
#include "help/help_command.hpp"
#include "inspect/inspect_command.hpp"
#include "mcp/mcp_command.hpp"
#include "output/terminal.hpp"
#include "lib/overloaded.hpp"

namespace vlk {

Status run(Cli cli, const RunSettings& settings) {
  if (!cli.command) {
    if (settings.json) return run_help(std::nullopt, true, settings.color);
    return print_overview(settings);
  }
  return std::visit(
      Overloaded{
          [&](cmd::Search& search) -> Status {
            if (search.offline) OFFLINE.store(true);
            SearchArgs args{std::move(search.query), std::move(search.selection), search.limit, search.sort,
                            search.refresh,          search.offline,              std::nullopt};
            if (search.timeout_s != 0) args.timeout_s = search.timeout_s;
            return run_search(args, settings);
          },
          [&](cmd::Sources& sources) -> Status { return run_sources(sources, settings); },
          [&](cmd::Inspect& inspect) -> Status { return run_inspect(inspect.url, inspect.offline, settings); },
          [&](cmd::Mcp&) -> Status { return run_mcp(cli); },
          [&](cmd::Bench& bench) -> Status { return run_bench(bench.queries, bench.selection, settings); },
          [&](cmd::Cache& cache) -> Status { return run_cache_command(cache, settings); },
          [&](cmd::Doctor& doctor) -> Status { return run_doctor(doctor, settings); },
          [&](cmd::Completion& completion) -> Status { return run_completion(completion, settings); },
          [&](cmd::Man& man) -> Status { return run_man(man, settings); },
          [&](cmd::Help& help) -> Status { return run_help(help.topic, settings.json, settings.color); },
      },
      *cli.command);
}

}  // namespace vlk
