/*
 * Binds each command path to a function that reads that command's argument record from the parsed
 * line and calls the command's entry point. It exposes the table both as a span and through a
 * lookup by path. Handlers that need no record are captureless lambdas, so they convert to the
 * plain function pointer that CommandHandler holds. The table is a constexpr array of twelve
 * entries, and lookup compares whole paths, so "cache" alone matches nothing while "cache warm"
 * does.
 */
#include "app/command_handlers.hpp"

#include <array>

#include "bench_cmd/bench_command.hpp"
#include "cache_cmd/cache_command.hpp"
#include "cli/record_fill.hpp"
#include "completion/completion_command.hpp"
#include "doctor/doctor_command.hpp"
#include "find/search_command.hpp"
#include "help/help_command.hpp"
#include "inspect/inspect_command.hpp"
#include "listing/sources_command.hpp"
#include "man/man_command.hpp"
#include "mcp/mcp_command.hpp"
#include "lib/settings.hpp"

namespace vlk {
namespace {

template <class Record>
Record record_of(const Cli& cli) {
  // Every handler makes the same call on cli.command_level(); only the Record type differs from
  // one handler to the next.
  return read_record<Record>(cli.command_level());
}

Status handle_search(const Cli& cli, const RunSettings& settings) {
  const auto args = record_of<SearchArgs>(cli);
  // Set before anything of the search runs, so no request reaches the network.
  if (args.offline) OFFLINE.store(true);
  return run_search(args, settings);
}

Status handle_inspect(const Cli& cli, const RunSettings& settings) {
  const auto args = record_of<InspectArgs>(cli);
  // Inspect receives its offline flag as an argument instead of setting the global OFFLINE switch
  // the way search does.
  return run_inspect(args.url, args.offline, settings);
}

Status handle_bench(const Cli& cli, const RunSettings& settings) {
  const auto args = record_of<BenchArgs>(cli);
  return run_bench(args.queries, args.selection, settings);
}

Status handle_cache_warm(const Cli& cli, const RunSettings& settings) {
  return run_cache_warm_command(record_of<CacheWarmArgs>(cli), settings);
}

Status handle_cache_clear(const Cli& cli, const RunSettings& settings) {
  return run_cache_clear_command(record_of<CacheClearArgs>(cli), settings);
}

Status handle_completion(const Cli& cli, const RunSettings& settings) {
  return run_completion(record_of<CompletionArgs>(cli).shell, settings);
}

Status handle_help(const Cli& cli, const RunSettings& settings) {
  // Help is given only the json and color fields, not the whole settings object.
  return run_help(record_of<HelpArgs>(cli).topic, settings.json, settings.color);
}

// find_handler returns the first entry with an equal path, so the order of entries does not
// matter, but a repeated path would make its later entry unreachable.
constexpr std::array HANDLERS{
    CommandHandler{"search", handle_search},
    CommandHandler{"sources", [](const Cli&, const RunSettings& settings) { return run_sources(settings); }},
    CommandHandler{"inspect", handle_inspect},
    CommandHandler{"mcp", [](const Cli& cli, const RunSettings&) { return run_mcp(cli); }},
    CommandHandler{"bench", handle_bench},
    CommandHandler{"cache info", [](const Cli&, const RunSettings& settings) { return run_cache_info_command(settings); }},
    CommandHandler{"cache warm", handle_cache_warm},
    CommandHandler{"cache clear", handle_cache_clear},
    CommandHandler{"doctor", [](const Cli&, const RunSettings& settings) { return run_doctor(settings); }},
    CommandHandler{"completion", handle_completion},
    CommandHandler{"man", [](const Cli&, const RunSettings& settings) { return run_man(settings); }},
    CommandHandler{"help", handle_help},
};

}  // namespace

std::span<const CommandHandler> command_handlers() { return HANDLERS; }

const CommandHandler* find_handler(std::string_view path) {
  // The scan compares full paths, so a partial path gives nullptr. The pointer it returns points
  // into the static array and stays valid for the life of the program.
  for (const CommandHandler& handler : HANDLERS)
    if (handler.path == path) return &handler;
  return nullptr;
}

}  // namespace vlk
