#include "cli/command_line.hpp"

#include <algorithm>

#include "cli/surface.hpp"
#include "sources/category.hpp"

namespace vlk {
namespace {

// The position of `text` in a value list; the enumerations of the command
// line are numbered in the order of their lists.
std::size_t index_in(ValueList list, const std::optional<std::string>& text) {
  const auto choices = choices_of(list);
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (text == choices[i].name) return i;
  return 0;
}

std::uint64_t whole(const std::optional<std::string>& text) {
  if (!text) return 0;
  auto number = parse_whole_number(*text, true);
  return number && !number->negative ? number->magnitude : 0;
}

ColorChoice color_from(const std::optional<std::string>& text) {
  return static_cast<ColorChoice>(index_in(ValueList::Colors, text));
}

Selection read_selection(const ParsedLine& line, std::size_t level) {
  Selection selection;
  selection.only = line.values(level, "only");
  selection.exclude = line.values(level, "exclude");
  for (const std::string& name : line.values(level, "categories"))
    if (auto category = find_category(name)) selection.categories.push_back(*category);
  selection.per_source = static_cast<std::uint16_t>(whole(line.value(level, "per_source")));
  return selection;
}

Shell shell_from(const std::optional<std::string>& text) {
  return static_cast<Shell>(index_in(ValueList::Shells, text));
}

cmd::CacheCommand read_cache(const ParsedLine& line) {
  const std::string_view name = line.levels.size() > 2 ? line.levels[2].command->name : "info";
  if (name == "warm") return cmd::CacheWarm{line.values(2, "only"), line.flag(2, "dry_run")};
  if (name == "clear") return cmd::CacheClear{line.flag(2, "dry_run")};
  return cmd::CacheInfo{};
}

std::optional<Command> read_command(const ParsedLine& line) {
  if (line.levels.size() < 2) return std::nullopt;
  const std::string_view name = line.levels[1].command->name;
  if (name == "search") {
    cmd::Search search;
    search.query = line.values(1, "query");
    search.selection = read_selection(line, 1);
    search.limit = static_cast<std::size_t>(whole(line.value(1, "limit")));
    search.sort = sort_order_from_name(line.value(1, "sort").value_or("")).value_or(SortOrder::Relevance);
    search.refresh = line.flag(1, "refresh");
    search.offline = line.flag(1, "offline");
    search.timeout_s = whole(line.value(1, "timeout"));
    return search;
  }
  if (name == "sources") return cmd::Sources{};
  if (name == "inspect") return cmd::Inspect{line.value(1, "url").value_or(""), line.flag(1, "offline")};
  if (name == "mcp") return cmd::Mcp{};
  if (name == "bench") return cmd::Bench{line.values(1, "queries"), read_selection(line, 1)};
  if (name == "cache") return cmd::Cache{read_cache(line)};
  if (name == "doctor") return cmd::Doctor{};
  if (name == "completion") return cmd::Completion{shell_from(line.value(1, "shell"))};
  if (name == "man") return cmd::Man{};
  if (name == "help") return cmd::Help{line.value(1, "topic")};
  return std::nullopt;
}

}  // namespace

std::string_view shell_name(Shell shell) { return choices_of(ValueList::Shells)[static_cast<std::size_t>(shell)].name; }

Cli read_cli(const ParsedLine& line) {
  Cli cli;
  cli.quiet = line.flag(0, "quiet");
  cli.verbose = static_cast<std::uint8_t>(std::min<unsigned>(line.count(0, "verbose"), 255));
  cli.json = line.flag(0, "json");
  cli.color = color_from(line.value(0, "color"));
  cli.no_color = line.flag(0, "no_color");
  cli.plain = line.flag(0, "plain");
  cli.no_progress = line.flag(0, "no_progress");
  cli.cache_dir = line.value(0, "cache_dir");
  cli.connect_timeout_s = whole(line.value(0, "connect_timeout"));
  cli.command = read_command(line);
  return cli;
}

// The variants follow the commands' declaration order.
std::string_view command_name(const Command& command) { return cli_command().commands()[command.index()].name; }

}  // namespace vlk
