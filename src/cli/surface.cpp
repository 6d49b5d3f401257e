/*
 * Defines the whole command-line surface as constant tables: the global flags, each command's
 * argument rows, the command tree under one root, and the value lists that choices are checked
 * against. Each row binds to a field of its command's record through into<>, and since a choice is
 * stored by its position in its list, static_asserts keep the lists and their enums in the same
 * order. Help texts that name list values or constants are composed on first use and kept for the
 * process, and the lists taken from the source registry are likewise built on first use. The
 * exported lookups find commands by name or alias and arguments by id, and render an argument's
 * short display and long help.
 */
#include "cli/surface.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

#include "build_info.hpp"
#include "cli/command_line.hpp"
#include "cli/help_style.hpp"
#include "cli/record_fill.hpp"
#include "find/search_command.hpp"
#include "cli/exit_codes.hpp"
#include "cli/decimal_text.hpp"
#include "find/sort_order.hpp"
#include "lib/settings.hpp"
#include "net/request.hpp"
#include "sources/category.hpp"
#include "sources/registry.hpp"

// The table names only the fields each entry sets; the rest keep their
// declared defaults, which is what this warning would complain about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vlk {
namespace {

// ---- value lists ------------------------------------------------------------

inline constexpr std::array COLOR_CHOICES{
    Choice{"auto", "Color when stdout is a terminal and NO_COLOR is unset"},
    Choice{"always", "Always color, even through a pipe (for `| less -R`)"},
    Choice{"never", "Never color"},
};

// Entry i copies the name and help of SORT_ORDERS[i]; the values_in_place check below makes entry
// i the enumerator whose value is i.
constexpr std::array<Choice, SORT_ORDERS.size()> sort_choices() {
  std::array<Choice, SORT_ORDERS.size()> out{};
  for (std::size_t i = 0; i < SORT_ORDERS.size(); ++i) out[i] = Choice{SORT_ORDERS[i].name, SORT_ORDERS[i].help};
  return out;
}
inline constexpr std::array SORT_CHOICES = sort_choices();

// The empty help texts mean long_help_of adds no "Possible values" block for shells; the order
// must match Shell, as the assert below checks.
inline constexpr std::array SHELL_CHOICES{
    Choice{"bash", ""}, Choice{"elvish", ""}, Choice{"fish", ""}, Choice{"powershell", ""}, Choice{"zsh", ""},
};

// Built like sort_choices, by index from CATEGORIES, so category i stores as the category whose
// value is i.
constexpr std::array<Choice, CATEGORY_COUNT> category_choices() {
  std::array<Choice, CATEGORY_COUNT> out{};
  for (std::size_t i = 0; i < CATEGORY_COUNT; ++i) out[i] = Choice{CATEGORIES[i].name, CATEGORIES[i].help};
  return out;
}
inline constexpr std::array CATEGORY_CHOICES = category_choices();

// A choice is stored into its enum by its place in its list
// (cli/record_fill.hpp), so each list must hold the enumerators in their order.
template <class Enum>
constexpr bool named_at(std::span<const Choice> list, Enum value, std::string_view name) {
  // The enumerator's integer is its place; an out-of-range place yields false instead of reading
  // past the list.
  const auto place = static_cast<std::size_t>(value);
  return place < list.size() && list[place].name == name;
}

// True only when every entry's value equals its own index, which is what copying a list by index
// into Choice arrays relies on.
template <class Info, std::size_t N>
constexpr bool values_in_place(const std::array<Info, N>& infos) {
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::size_t>(infos[i].value) != i) return false;
  return true;
}

// Checks both the count and each name's place, so adding, removing or reordering a colour breaks
// the build until list and enum agree.
static_assert(COLOR_CHOICES.size() == 3 && named_at(COLOR_CHOICES, ColorChoice::Auto, "auto") &&
              named_at(COLOR_CHOICES, ColorChoice::Always, "always") &&
              named_at(COLOR_CHOICES, ColorChoice::Never, "never"));
static_assert(SHELL_CHOICES.size() == 5 && named_at(SHELL_CHOICES, Shell::Bash, "bash") &&
              named_at(SHELL_CHOICES, Shell::Elvish, "elvish") && named_at(SHELL_CHOICES, Shell::Fish, "fish") &&
              named_at(SHELL_CHOICES, Shell::Powershell, "powershell") && named_at(SHELL_CHOICES, Shell::Zsh, "zsh"));
// SORT_ORDERS and CATEGORIES carry their enumerators, so only their positions need checking here;
// their names are copied, not restated.
static_assert(values_in_place(SORT_ORDERS) && values_in_place(CATEGORIES));

// The lists known when the program is built; help texts name their values.
constexpr std::span<const Choice> constant_choices(ValueList list) {
  // Only the four lists fixed at build time are returned; help texts built by help_naming_values
  // can name only these.
  switch (list) {
    case ValueList::Colors: return COLOR_CHOICES;
    case ValueList::SortOrders: return SORT_CHOICES;
    case ValueList::Categories: return CATEGORY_CHOICES;
    case ValueList::Shells: return SHELL_CHOICES;
    // Topics, source ids and None fall here and give an empty list; choices_of serves those.
    default: return {};
  }
}

// ---- help texts composed from the lists and constants they name -------------

inline constexpr std::uint64_t PER_SOURCE_MIN = 1;
// PER_SOURCE_MIN and PER_SOURCE_MAX feed both the per_source row's range and its help text, so the
// two cannot disagree.
inline constexpr std::uint64_t PER_SOURCE_MAX = 100;

// Composes a text on its first use and keeps it for the life of the process
// (deliberately never destroyed, so it stays readable while the process exits).
template <std::string (*Compose)()>
std::string_view composed() {
  // Each Compose instantiation has its own static pointer, initialised once on the first call (the
  // language makes that initialisation happen once even across threads); later calls return a view
  // of the same string.
  static const std::string* text = new std::string(Compose());
  return *text;
}

template <std::string (*Compose)()>
constexpr HelpText composed_help() {
  // Storing the function rather than its text lets constant tables name help that can only be
  // formatted at run time.
  return HelpText(&composed<Compose>);
}

// "a or b", "a, b, or c".
std::string names_phrase(std::span<const Choice> choices) {
  // Trace for three names: i=0 adds "a"; i=1 adds ", " then "b"; i=2 adds ", ", "or ", "c", giving
  // "a, b, or c". With two, the separator is a plain space, giving "a or b"; one name stands alone
  // and none gives "".
  std::string out;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) out += choices.size() > 2 ? ", " : " ";
    if (i > 0 && i + 1 == choices.size()) out += "or ";
    out += choices[i].name;
  }
  return out;
}

// "Colorize output (auto, always, or never)".
std::string help_naming_values(std::string_view help, ValueList list) {
  return fmt::format("{} ({})", help, names_phrase(constant_choices(list)));
}

// The value names come from the same lists the parser checks against, so the help stays in step
// with the accepted values.
std::string color_help() { return help_naming_values("Colorize output", ValueList::Colors); }
std::string sort_help() { return help_naming_values("Order of the results", ValueList::SortOrders); }
std::string shell_help() { return help_naming_values("Target shell", ValueList::Shells); }

// With the constants 1 and 100 this reads "... each source for (1-100)".
std::string per_source_help() {
  return fmt::format("How many results to ask each source for ({}-{})", PER_SOURCE_MIN, PER_SOURCE_MAX);
}

// count() prints each duration's raw tick count, so the "s" after it reads right only while both
// durations are in seconds.
std::string connect_timeout_help() {
  return fmt::format(
      "Seconds a host gets to accept the connection; each request's own deadline ({} s, {} s for catalogs) still "
      "caps it. A host that misses a limit you set is not marked as down",
      DEFAULT_REQUEST_TIMEOUT.count(), CATALOG_REQUEST_TIMEOUT.count());
}

// "Exit status: 0 success, 1 failure, 2 usage error, 130 interrupted."
std::string exit_status_line() {
  // A ", " goes before every entry but the first, and a single period ends the line.
  std::string out = "Exit status: ";
  for (std::size_t i = 0; i < EXIT_CODES.size(); ++i)
    out += fmt::format("{}{} {}", i > 0 ? ", " : "", EXIT_CODES[i].code, EXIT_CODES[i].name);
  return out + ".";
}

// ---- texts shared by several entries ------------------------------------

inline constexpr std::string_view AFTER_HELP =
    "Examples:\n"
    "  vlk search sea surface temperature              every source, ranked\n"
    "  vlk s mnist -s huggingface,kaggle               only these sources\n"
    "  vlk s census --json | jq -r '.results[].url'    one field per line";

// Joins the short examples, the exit-status line, pointers to the help topics and the issues
// address constant, each block separated by a blank line.
std::string after_long_help() {
  return fmt::format(
      "{}\n\n{}\n`velkaris help exit-codes` and `velkaris help environment` say more.\n\nReport bugs at {}",
      AFTER_HELP, exit_status_line(), PROJECT_ISSUES_URL);
}

// The connect timeout's default as constant text, from the one number.
inline constexpr std::string_view DEFAULT_CONNECT_TIMEOUT_TEXT = DecimalText<DEFAULT_CONNECT_TIMEOUT_S>::value;

// ---- global flags ---------------------------------------------------------

inline constexpr std::array GLOBAL_ARGS{
    ArgSpec{.id = "quiet", .short_name = 'q', .long_name = "quiet",
            .help = "Errors only on stderr; stdout data is unaffected",
            .action = ArgAction::Flag, .type = ValueType::None, .global = true,
            .field = into<&Cli::quiet>()},
    ArgSpec{.id = "verbose", .short_name = 'v', .long_name = "verbose",
            .help = "Explain what is happening on stderr",
            .action = ArgAction::Count, .type = ValueType::None, .global = true,
            .field = into<&Cli::verbose>()},
    ArgSpec{.id = "json", .long_name = "json", .help = "Emit JSON to stdout instead of text",
            .action = ArgAction::Flag, .type = ValueType::None, .global = true,
            .field = into<&Cli::json>()},
    ArgSpec{.id = "color", .long_name = "color", .value_name = "WHEN",
            .help = composed_help<color_help>(), .default_value = "auto",
            .type = ValueType::Choice, .list = ValueList::Colors, .global = true,
            .field = into<&Cli::color>()},
    ArgSpec{.id = "no_color", .long_name = "no-color",
            .help = "Disable ANSI colors; shorthand for --color=never (or set NO_COLOR)",
            .action = ArgAction::Flag, .type = ValueType::None, .long_help_only = true, .global = true,
            .field = into<&Cli::no_color>()},
    ArgSpec{.id = "plain", .long_name = "plain", .help = "ASCII-only output; implies --color=never",
            .action = ArgAction::Flag, .type = ValueType::None, .global = true,
            .field = into<&Cli::plain>()},
    ArgSpec{.id = "no_progress", .long_name = "no-progress",
            .help = "No progress bars or spinners; status lines print plain, as in a pipe",
            .action = ArgAction::Flag, .type = ValueType::None, .long_help_only = true, .global = true,
            .field = into<&Cli::no_progress>()},
    ArgSpec{.id = "cache_dir", .long_name = "cache-dir", .value_name = "DIR",
            .help = "Keep the cache here instead of the platform cache directory", .env = "VELKARIS_CACHE_DIR",
            .type = ValueType::Path, .long_help_only = true, .global = true,
            .field = into<&Cli::cache_dir>()},
    ArgSpec{.id = "connect_timeout", .long_name = "connect-timeout", .value_name = "SECS",
            .help = composed_help<connect_timeout_help>(),
            .default_value = DEFAULT_CONNECT_TIMEOUT_TEXT, .env = "VELKARIS_CONNECT_TIMEOUT", .type = ValueType::Whole, .minimum = 1,
            .long_help_only = true, .global = true,
            .field = into<&Cli::connect_timeout_s>()},
};

// ---- the source selection shared by search and bench ----------------------

// Each command that takes them keeps them as the `selection` of its record.
#define VLK_SELECTION_ARGS(Record)                                                                            \
  ArgSpec{.id = "only", .short_name = 's', .long_name = "source", .value_name = "IDS",                       \
          .help = "Only these sources, comma-separated (see `velkaris sources`). Naming a source is the only " \
                  "way to ask an opt-in one",                                                                 \
          .action = ArgAction::Append, .type = ValueType::Choice, .list = ValueList::SourceIds,             \
          .comma_delimited = true, .hide_values = true,                                                      \
          .field = into<&Record::selection, &Selection::only>()},                                            \
      ArgSpec{.id = "exclude", .short_name = 'x', .long_name = "exclude", .value_name = "IDS",               \
              .help = "Leave these sources out, comma-separated", .env = "VELKARIS_EXCLUDE",                 \
              .action = ArgAction::Append, .type = ValueType::Choice, .list = ValueList::SourceIds,         \
              .comma_delimited = true, .hide_values = true,                                                  \
              .field = into<&Record::selection, &Selection::exclude>()},                                     \
      ArgSpec{.id = "categories", .short_name = 'c', .long_name = "category", .value_name = "NAMES",         \
              .help = "Only sources in these categories, comma-separated (see `velkaris sources`)",          \
              .action = ArgAction::Append, .type = ValueType::Choice, .list = ValueList::Categories,        \
              .comma_delimited = true,                                                                       \
              .field = into<&Record::selection, &Selection::categories>()},                                  \
      ArgSpec{.id = "per_source", .long_name = "per-source", .value_name = "N",                             \
              .help = composed_help<per_source_help>(),                                                     \
              .default_value = "10", .env = "VELKARIS_PER_SOURCE", .type = ValueType::Whole,                \
              .minimum = PER_SOURCE_MIN, .maximum = PER_SOURCE_MAX,                                          \
              .signed_ok = true,                                                                             \
              .field = into<&Record::selection, &Selection::per_source>()}

// ---- commands -------------------------------------------------------------

inline constexpr std::array SEARCH_ALIASES{AliasSpec{"s", true}};

// query is the only positional row here: required, and with multiple set every loose word is
// gathered into one query; refresh names offline as its conflict.
inline constexpr std::array SEARCH_ARGS{
    ArgSpec{.id = "query", .value_name = "QUERY", .help = "What to look for; several words form one query",
            .action = ArgAction::Append, .required = true, .multiple = true,
            .field = into<&SearchArgs::query>()},
    VLK_SELECTION_ARGS(SearchArgs),
    ArgSpec{.id = "limit", .short_name = 'n', .long_name = "limit", .value_name = "N",
            .help = "How many merged results to print", .default_value = "20", .env = "VELKARIS_LIMIT",
            .type = ValueType::Whole,
            .field = into<&SearchArgs::limit>()},
    ArgSpec{.id = "sort", .long_name = "sort", .value_name = "ORDER",
            .help = composed_help<sort_help>(), .default_value = "relevance",
            .type = ValueType::Choice, .list = ValueList::SortOrders,
            .field = into<&SearchArgs::sort>()},
    ArgSpec{.id = "refresh", .long_name = "refresh",
            .help = "Ask every source again instead of reusing cached answers", .action = ArgAction::Flag,
            .type = ValueType::None, .conflicts_with = "offline",
            .field = into<&SearchArgs::refresh>()},
    ArgSpec{.id = "offline", .long_name = "offline",
            .help = "Use only cached answers and downloaded catalogs; no network", .action = ArgAction::Flag,
            .type = ValueType::None,
            .field = into<&SearchArgs::offline>()},
    ArgSpec{.id = "timeout", .long_name = "timeout", .value_name = "SECS",
            .help = "Seconds to wait for slow sources before printing; 0 waits for all",
            .long_help = "Seconds to wait for slow sources before printing; 0 waits for all.\n\nOnce 90% of the "
                         "sources that did not fail have answered, the rest get one more second. Sources named "
                         "with -s get the whole limit.",
            .default_value = "20", .env = "VELKARIS_TIMEOUT", .type = ValueType::Whole,
            .field = into<&SearchArgs::timeout_s>()},
};

// The url row has no short or long name, so display_arg renders it as "<URL>".
inline constexpr std::array INSPECT_ARGS{
    ArgSpec{.id = "url", .value_name = "URL", .help = "The dataset's landing page", .required = true,
            .field = into<&InspectArgs::url>()},
    ArgSpec{.id = "offline", .long_name = "offline", .help = "Fail at once instead of reaching for the network",
            .action = ArgAction::Flag, .type = ValueType::None,
            .field = into<&InspectArgs::offline>()},
};

// Unlike search's query, queries is not required and each positional word is a separate query;
// without any, the command falls back to its fixed set.
inline constexpr std::array BENCH_ARGS{
    ArgSpec{.id = "queries", .value_name = "QUERY",
            .help = "Queries to time; each is one argument (quote multi-word queries)",
            .action = ArgAction::Append, .multiple = true,
            .field = into<&BenchArgs::queries>()},
    VLK_SELECTION_ARGS(BenchArgs),
};

#undef VLK_SELECTION_ARGS

// This command keeps its own source row instead of the shared selection, checked against catalog
// source ids only and stored straight into CacheWarmArgs::only.
inline constexpr std::array CACHE_WARM_ARGS{
    ArgSpec{.id = "only", .short_name = 's', .long_name = "source", .value_name = "IDS",
            .help = "Only these catalogs, comma-separated", .action = ArgAction::Append, .type = ValueType::Choice,
            .list = ValueList::CatalogSourceIds, .comma_delimited = true, .hide_values = true,
            .field = into<&CacheWarmArgs::only>()},
    ArgSpec{.id = "dry_run", .long_name = "dry-run",
            .help = "List the catalogs that would be downloaded, and download none", .action = ArgAction::Flag,
            .type = ValueType::None,
            .field = into<&CacheWarmArgs::dry_run>()},
};

// clear takes only dry_run; info takes no arguments at all.
inline constexpr std::array CACHE_CLEAR_ARGS{
    ArgSpec{.id = "dry_run", .long_name = "dry-run", .help = "Report what would be deleted, and delete nothing",
            .action = ArgAction::Flag, .type = ValueType::None,
            .field = into<&CacheClearArgs::dry_run>()},
};

// These are reached only through cache, which marks a subcommand as required and shows help when
// none is given.
inline constexpr std::array CACHE_COMMANDS{
    CommandSpec{.name = "info", .about = "Where the cache lives, how full it is, and its budget"},
    CommandSpec{.name = "warm", .about = "Download every catalog-searched source's list now", .args = CACHE_WARM_ARGS},
    CommandSpec{.name = "clear", .about = "Delete every cached result and catalog", .args = CACHE_CLEAR_ARGS},
};

// The shell is required and stored into its enum by its place in SHELL_CHOICES, which the assert
// above keeps in Shell order.
inline constexpr std::array COMPLETION_ARGS{
    ArgSpec{.id = "shell", .value_name = "SHELL", .help = composed_help<shell_help>(),
            .type = ValueType::Choice, .list = ValueList::Shells, .required = true,
            .field = into<&CompletionArgs::shell>()},
};

// The topic is optional and checked against TOPIC_CHOICES, the command names plus the two topics.
inline constexpr std::array HELP_ARGS{
    ArgSpec{.id = "topic", .value_name = "TOPIC", .help = "A command name, `environment` or `exit-codes`",
            .type = ValueType::Choice, .list = ValueList::HelpTopics,
            .field = into<&HelpArgs::topic>()},
};

// The order here sets the order of help topics, and find_command returns the first command whose
// name or alias matches.
inline constexpr std::array COMMANDS{
    CommandSpec{
        .name = "search",
        .aliases = SEARCH_ALIASES,
        .about = "Search every source at once, merged, deduplicated and ranked",
        .long_about = "Search every source at once, merged, deduplicated and ranked.\n\nResults are ordered by "
                      "relevance: how many sources agree on a dataset and how much of the query it covers. "
                      "--sort newest orders them by their last update instead.",
        .after_help = "Examples:\n"
                      "  vlk search unemployment -x google -n 50         skip a source, show more\n"
                      "  vlk search inflation -c economics,finance       only these categories\n"
                      "  vlk search census --sort newest                 most recently updated first",
        .args = SEARCH_ARGS,
        .mcp_tool = true,
    },
    CommandSpec{.name = "sources", .about = "List every source: what it covers, its protocol, its key, its docs",
                .mcp_tool = true},
    CommandSpec{
        .name = "inspect",
        .about = "Read a dataset page's metadata and the files it lists",
        .long_about = "Read a dataset page's metadata and the files it lists.\n\nThe metadata is the page's "
                      "schema.org Dataset, or Croissant for Hugging Face. The file list comes from the same "
                      "metadata: each file's name, format, size, checksum and link, whichever the page gives, and "
                      "for a Croissant file set the pattern its files match; nothing is downloaded. Under --json "
                      "the list is .files, beside the page's own .dataset.",
        .after_help = "Examples:\n"
                      "  vlk inspect https://zenodo.org/records/3757476\n"
                      "  vlk inspect https://huggingface.co/datasets/ylecun/mnist --json",
        .args = INSPECT_ARGS,
        .mcp_tool = true,
    },
    CommandSpec{
        .name = "mcp",
        .about = "Serve search, sources and inspect to MCP clients over stdio",
        .long_about = "Serve search, sources and inspect to MCP clients over stdio.\n\nAn MCP client starts `vlk "
                      "mcp` and speaks JSON-RPC on its stdin and stdout. Each tool returns the object its "
                      "command's --json prints. stdout carries protocol messages only; narration goes to stderr.",
    },
    CommandSpec{
        .name = "bench",
        .about = "Time every source on real queries and measure their overlap",
        .long_about = "Time every source on real queries and measure their overlap.\n\nBench bypasses the cache "
                      "and asks every chosen source once per query, so it sends queries x sources requests. "
                      "Without queries it uses a fixed set chosen to touch every category.",
        .after_help = "Examples:\n"
                      "  vlk bench \"air quality\" \"protein structure\"     each query is one argument\n"
                      "  vlk bench mnist -s huggingface,kaggle,openml     only these sources",
        .args = BENCH_ARGS,
    },
    CommandSpec{
        .name = "cache",
        .about = "Show, warm or clear the cache",
        .subcommands = CACHE_COMMANDS.data(),
        .subcommand_count = CACHE_COMMANDS.size(),
        .subcommand_required = true,
        .help_when_empty = true,
    },
    CommandSpec{.name = "doctor", .about = "Check the environment, keys and cache, and report readiness"},
    CommandSpec{.name = "completion",
                .about = "Print a shell completion script; on a terminal, say where to save it",
                .args = COMPLETION_ARGS},
    CommandSpec{
        .name = "man",
        .about = "Show the man page; in a pipe, print it in roff",
        .long_about = "Show the man page; in a pipe, print it in roff.\n\nInstall it with `velkaris man > "
                      "~/.local/share/man/man1/velkaris.1`, then `man velkaris` finds it; save it as vlk.1 for "
                      "`man vlk`.",
        .hidden = true,
    },
    CommandSpec{
        .name = "help",
        .about = "Explain a command or a topic: environment, exit-codes",
        .long_about = "Explain a command or a topic: environment, exit-codes.\n\nWith --json, describe every "
                      "command, flag, environment variable and exit code for scripts and agents.",
        .args = HELP_ARGS,
    },
};

// The root level: the global flags are its arguments, the commands its subcommands by pointer and
// count, and only it carries a version.
inline constexpr CommandSpec ROOT{
    .name = PROGRAM_NAME,
    .about = "Search for datasets from the terminal",
    .long_about = "Search for datasets from the terminal.\n\nvlk is the same program under a shorter name.",
    .after_help = AFTER_HELP,
    .after_long_help = composed_help<after_long_help>(),
    .args = GLOBAL_ARGS,
    .subcommands = COMMANDS.data(),
    .subcommand_count = COMMANDS.size(),
    .version = PROGRAM_VERSION,
};

// ---- value lists ------------------------------------------------------------

// The help topics: every command's name, then the two topics of their own.
constexpr std::array<Choice, COMMANDS.size() + 2> topic_choices() {
  // With the ten commands above the array holds 12 choices: indices 0-9 are the command names in
  // table order, including the hidden man, then "environment" at 10 and "exit-codes" at 11.
  std::array<Choice, COMMANDS.size() + 2> out{};
  for (std::size_t i = 0; i < COMMANDS.size(); ++i) out[i] = Choice{COMMANDS[i].name, ""};
  out[COMMANDS.size()] = Choice{"environment", ""};
  out[COMMANDS.size() + 1] = Choice{"exit-codes", ""};
  return out;
}

inline constexpr std::array TOPIC_CHOICES = topic_choices();

// The registry's ids are only known once its table is initialised, so these
// two lists are built on first use and kept for the life of the process
// (deliberately never destroyed).
std::span<const Choice> source_id_choices() {
  // The lambda runs once on the first call; the vector keeps the order in which source_ids()
  // yields the ids.
  static const auto* list = [] {
    auto* out = new std::vector<Choice>;
    for (std::string_view id : source_ids()) out->push_back(Choice{id, ""});
    return out;
  }();
  return *list;
}

// Keeps only the registry rows is_catalog_source accepts, in registry order, so warm's --source
// accepts fewer ids than search's.
std::span<const Choice> catalog_id_choices() {
  static const auto* list = [] {
    auto* out = new std::vector<Choice>;
    for (const SourceSpec& row : SOURCE_REGISTRY)
      if (is_catalog_source(row)) out->push_back(Choice{row.id, ""});
    return out;
  }();
  return *list;
}

}  // namespace

// Comparison is exact and case-sensitive, against the name first and then each alias, so "s"
// selects search.
bool CommandSpec::matches(std::string_view word) const {
  if (name == word) return true;
  for (const AliasSpec& alias : aliases)
    if (alias.name == word) return true;
  return false;
}

// ROOT has static storage, so the returned reference stays valid for the whole run.
const CommandSpec& cli_command() { return ROOT; }

// The registry-backed lists are built on their first request here; every other list is constant.
std::span<const Choice> choices_of(ValueList list) {
  switch (list) {
    case ValueList::None: return {};
    case ValueList::Colors:
    case ValueList::SortOrders:
    case ValueList::Categories:
    case ValueList::Shells: return constant_choices(list);
    case ValueList::SourceIds: return source_id_choices();
    case ValueList::CatalogSourceIds: return catalog_id_choices();
    case ValueList::HelpTopics: return TOPIC_CHOICES;
  }
  // Reached only by a value outside the enumerators named above, which gets an empty list.
  return {};
}

// Looks only at the direct children of parent; nested subcommands need a second lookup from the
// found command, and no match gives nullptr.
const CommandSpec* find_command(const CommandSpec& parent, std::string_view word) {
  for (const CommandSpec& command : parent.commands())
    if (command.matches(word)) return &command;
  return nullptr;
}

// Searches only the command's own rows, not the global flags, and gives nullptr when no id
// matches.
const ArgSpec* find_arg(const CommandSpec& command, std::string_view id) {
  for (const ArgSpec& arg : command.args)
    if (arg.id == id) return &arg;
  return nullptr;
}

std::string display_arg(const ArgSpec& arg) {
  // Positional rows show as "<QUERY>...", the dots only when several values are gathered.
  if (arg.is_positional()) return fmt::format("<{}>{}", arg.value_name, arg.multiple ? "..." : "");
  // The long name is preferred, so a row with both shows as "--limit <N>" and a flag with only a
  // short name as "-q".
  std::string out = arg.long_name.empty() ? fmt::format("-{}", arg.short_name) : fmt::format("--{}", arg.long_name);
  if (arg.takes_value()) out += fmt::format(" <{}>", arg.value_name);
  return out;
}

std::string long_help_of(const ArgSpec& arg) {
  // An explicit long help replaces everything below, including the list of possible values.
  if (!arg.long_help.empty()) return std::string(arg.long_help);
  std::string out(arg.help.view());
  // No value block for flags, for rows that hide their values (source ids), or for rows whose help
  // is empty.
  if (!arg.takes_value() || arg.hide_values || out.empty()) return out;
  std::size_t width = 0;
  bool any_help = false;
  // The width counts only choices that have help, since only those are listed; lists with no help
  // at all (shells, topics) add nothing.
  for (const Choice& choice : choices_of(arg.list)) {
    if (choice.help.empty()) continue;
    any_help = true;
    width = std::max(width, choice.name.size());
  }
  if (!any_help) return out;
  out += "\n\nPossible values:";
  for (const Choice& choice : choices_of(arg.list)) {
    if (choice.help.empty()) continue;
    // The padding is formatted apart from the painted name because styling adds invisible
    // characters; with auto, always and never the width is 6, so "auto" gets 2 spaces and "never"
    // 1.
    out += fmt::format("\n- {}: {:{}}{}", help_style::LITERAL.paint(choice.name), "", width - choice.name.size(),
                       choice.help);
  }
  return out;
}

}  // namespace vlk
