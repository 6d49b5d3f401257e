// Feeds a command line to the start-up's road from arguments to a command's
// record, running no command: the input split at NUL bytes into words (argv
// can hold no NUL), then the raw scan, the parser, the global record, the
// handler lookup and the chosen command's record. It runs twice: with no
// environment and the words as arguments, and with the first word as the
// program path and the last as the value of every variable the parser and
// the cache budget ask for. A failure must render as valid UTF-8 that the
// JSON error event reads back; an accepted line must hold only values its
// rows accept (whole numbers in range, names of the list) and fill the
// records with exactly those values.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_handlers.hpp"
#include "app/startup.hpp"
#include "cache/eviction.hpp"
#include "cli/command_line.hpp"
#include "cli/parser.hpp"
#include "cli/prescan.hpp"
#include "cli/record_fill.hpp"
#include "cli/usage_error_text.hpp"
#include "find/search_command.hpp"
#include "lib/json_parse.hpp"
#include "lib/unicode.hpp"
#include "output/error_report.hpp"
#include "output/status.hpp"

namespace {

using vlk::ArgSpec;
using vlk::ParsedLevel;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<std::string> words_of(std::string_view input) {
  std::vector<std::string> words;
  while (true) {
    const std::size_t nul = input.find('\0');
    words.emplace_back(input.substr(0, nul));
    if (nul == std::string_view::npos) return words;
    input.remove_prefix(nul + 1);
  }
}

// What --json makes of a usage error: one event, which must read back.
void check_failure(const vlk::ParseFailure& failure) {
  check(vlk::is_valid_utf8(failure.rendered));
  check(failure.rendered.ends_with('\n'));
  if (failure.kind != vlk::ParseFailure::Kind::Error) return;
  const vlk::Failure event = vlk::failure_from_usage_text(failure.rendered);
  check(!event.message.empty() && vlk::is_valid_utf8(event.message) && vlk::is_valid_utf8(event.try_hint));
  for (const std::string& cause : event.causes) check(vlk::is_valid_utf8(cause));
  const auto line = vlk::event_line(vlk::failure_event(event));
  const auto back = vlk::parse_json(line);
  check(back.has_value() && (*back)["message"] == event.message);
}

// Every value a row holds is one the row accepts.
void check_values(const ArgSpec& arg, const vlk::ArgValues& values) {
  if (!arg.takes_value()) {
    check(values.values.empty() && values.occurrences >= 1);
    if (arg.action == vlk::ArgAction::Flag) check(values.occurrences == 1);
    return;
  }
  check(!values.values.empty());
  if (arg.action == vlk::ArgAction::Set && !arg.comma_delimited) check(values.values.size() == 1);
  for (const std::string& value : values.values) {
    const auto checked = vlk::check_value(arg, value);
    check(checked.has_value() && checked->text == value);
    if (arg.comma_delimited) check(value.find(',') == std::string::npos);
    switch (arg.type) {
      case vlk::ValueType::Whole:
        check(checked->number.has_value() && *checked->number >= arg.minimum.value_or(0));
        check(!arg.maximum || *checked->number <= *arg.maximum);
        check(vlk::record_fill::whole_value(value) == *checked->number);
        break;
      case vlk::ValueType::Choice: {
        const auto choices = vlk::choices_of(arg.list);
        const std::size_t index = vlk::record_fill::choice_index(arg, value);
        check(index < choices.size() && choices[index].name == value);
        break;
      }
      case vlk::ValueType::Text: check(vlk::is_valid_utf8(value)); break;
      case vlk::ValueType::Path: check(!value.empty()); break;
      case vlk::ValueType::None: break;
    }
  }
}

void check_level(const ParsedLevel& level) {
  for (const ArgSpec& arg : level.command->args) {
    const auto found = level.args.find(arg.id);
    if (found == level.args.end()) {
      check(!arg.required);
      continue;
    }
    check_values(arg, found->second);
  }
  check(level.args.size() <= level.command->args.size());
}

std::uint64_t whole(const ParsedLevel& level, std::string_view id) {
  return vlk::record_fill::whole_value(level.args.at(id).values.front());
}

std::string_view first(const ParsedLevel& level, std::string_view id) { return level.args.at(id).values.front(); }

// What a level holds of an argument that may be absent.
unsigned occurrences(const ParsedLevel& level, std::string_view id) {
  const auto found = level.args.find(id);
  return found == level.args.end() ? 0 : found->second.occurrences;
}

std::vector<std::string> all_values(const ParsedLevel& level, std::string_view id) {
  const auto found = level.args.find(id);
  return found == level.args.end() ? std::vector<std::string>{} : found->second.values;
}

std::optional<std::string> first_value(const ParsedLevel& level, std::string_view id) {
  const auto values = all_values(level, id);
  return values.empty() ? std::nullopt : std::optional<std::string>(values.front());
}

template <class Enum>
std::string_view name_of(Enum value, vlk::ValueList list) {
  return vlk::choices_of(list)[static_cast<std::size_t>(value)].name;
}

// The records the handlers read hold exactly the parsed values.
void check_records(const vlk::Cli& cli) {
  const ParsedLevel& top = cli.line.levels.front();
  check(cli.connect_timeout_s == whole(top, "connect_timeout") && cli.connect_timeout_s >= 1);
  check(name_of(cli.color, vlk::ValueList::Colors) == first(top, "color"));
  check(cli.verbose == std::min<unsigned>(occurrences(top, "verbose"), 255));
  check(cli.cache_dir == first_value(top, "cache_dir"));
  if (!cli.has_command()) return;

  const std::string path = cli.command_path();
  check(vlk::find_handler(path) != nullptr);
  const ParsedLevel& level = cli.command_level();
  if (path == "search") {
    const auto args = vlk::read_record<vlk::SearchArgs>(level);
    check(!args.query.empty() && args.query == level.args.at("query").values);
    check(args.limit == whole(level, "limit") && args.timeout_s == whole(level, "timeout"));
    check(args.selection.per_source == whole(level, "per_source") && args.selection.per_source >= 1);
    check(name_of(args.sort, vlk::ValueList::SortOrders) == first(level, "sort"));
    check(args.selection.categories.size() == all_values(level, "categories").size());
  } else if (path == "bench") {
    const auto args = vlk::read_record<vlk::BenchArgs>(level);
    check(args.selection.per_source == whole(level, "per_source") && args.selection.per_source >= 1);
  } else if (path == "inspect") {
    check(vlk::read_record<vlk::InspectArgs>(level).url == first(level, "url"));
  } else if (path == "completion") {
    check(vlk::shell_name(vlk::read_record<vlk::CompletionArgs>(level).shell) == first(level, "shell"));
  } else if (path == "help") {
    const auto topic = vlk::read_record<vlk::HelpArgs>(level).topic;
    check(topic == first_value(level, "topic"));
  } else if (path == "cache warm") {
    (void)vlk::read_record<vlk::CacheWarmArgs>(level);
  } else if (path == "cache clear") {
    (void)vlk::read_record<vlk::CacheClearArgs>(level);
  }
}

void start(std::span<const std::string> args, const char* argv0, const std::optional<std::string>& environment) {
  const vlk::PreScan scan = vlk::prescan_args(args);
  (void)vlk::parser_color(scan);

  vlk::ParseOptions options;
  options.bin_name = vlk::bin_name_from_argv0(argv0);
  check(!options.bin_name.empty() && vlk::is_valid_utf8(options.bin_name));
  options.env = [&](std::string_view) { return environment; };
  auto parsed = vlk::parse_command_line(vlk::cli_command(), args, options);
  if (!parsed) return check_failure(parsed.error());

  for (const ParsedLevel& level : parsed->levels) check_level(level);
  const vlk::Cli cli = vlk::read_cli(std::move(*parsed));
  (void)vlk::run_settings_for(cli);
  (void)vlk::status_mode_for(cli, true);
  check_records(cli);

  const auto budget = vlk::cache_budget_from(environment);
  if (!budget) {
    check(vlk::is_valid_utf8(budget.error()));
    check_failure(vlk::raw_usage_failure(budget.error()));
  } else if (*budget) {
    check(**budget >= vlk::CACHE_MAX_MB_MIN * vlk::BYTES_PER_MB && **budget <= vlk::CACHE_MAX_MB_MAX * vlk::BYTES_PER_MB);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = words_of(std::string_view(reinterpret_cast<const char*>(data), size));
  start(words, "vlk", std::nullopt);
  if (words.size() >= 2) {
    start(std::span(words).subspan(1, words.size() - 2), words.front().c_str(), words.back());
  }
  return 0;
}
