// The command line read against the surface table: every command, global
// flags in every place, value lists, whole numbers, ranges, comma lists,
// environment fallbacks and the usage errors they give.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/parser.hpp"
#include "cli/record_fill.hpp"
#include "cli/surface.hpp"
#include "find/search_command.hpp"
#include "lib/unicode.hpp"
#include "output/color.hpp"

namespace vlk {
namespace {

using Env = std::map<std::string, std::string>;

// Splits on whitespace so a test can write a line as one string. Words can never hold spaces or be
// empty, which is why some tests call parse_words directly.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Uses bin name vlk and an environment made only of env's entries, copied into the lookup, so the
// real process environment never reaches a test. Missing names answer nullopt.
std::expected<ParsedLine, ParseFailure> parse_words(const std::vector<std::string>& words, const Env& env = {}) {
  ParseOptions options;
  options.bin_name = "vlk";
  options.env = [env](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  return parse_command_line(cli_command(), words, options);
}

std::expected<ParsedLine, ParseFailure> parse(const std::string& line, const Env& env = {}) {
  return parse_words(words_of(line), env);
}

Cli cli_of(const std::string& line, const Env& env = {}) {
  auto parsed = parse(line, env);
  // A failed parse fails the test with its stripped error text, and a default Cli is returned so
  // the caller can carry on.
  EXPECT_TRUE(parsed.has_value()) << line << "\n" << (parsed ? "" : strip_escapes(parsed.error().rendered));
  return parsed ? read_cli(*parsed) : Cli{};
}

// The chosen command's own record, as its handler reads it.
template <class Record>
Record record_of(const Cli& cli) {
  return read_record<Record>(cli.command_level());
}

SearchArgs search_of(const std::string& line, const Env& env = {}) {
  Cli cli = cli_of(line, env);
  // Checks that the line chose search, so a line that lands on another command fails here instead
  // of reading the wrong record.
  EXPECT_EQ(cli.command_path(), "search") << line;
  return record_of<SearchArgs>(cli);
}

// The plain text of a usage error; fails the test when the line parsed.
std::string error_of(const std::string& line, const Env& env = {}) {
  auto parsed = parse(line, env);
  EXPECT_FALSE(parsed.has_value()) << line << " parsed";
  if (parsed) return "";
  // Help and version displays are failures of other kinds and must not pass as usage errors.
  EXPECT_EQ(parsed.error().kind, ParseFailure::Kind::Error) << line;
  return strip_escapes(parsed.error().rendered);
}

// Each command and alias maps to its full path, with nested commands joined by a space; help with
// or without a topic is the same command.
TEST(Parse, EveryCommandAndAliasNamesItsPath) {
  struct Case {
    std::string line;
    std::string_view command;
  };
  const std::vector<Case> cases = {
      {"search sea", "search"},       {"s sea", "search"},        {"sources", "sources"},
      {"inspect https://x.org/d", "inspect"}, {"mcp", "mcp"},    {"bench", "bench"},
      {"cache info", "cache info"},   {"cache warm", "cache warm"}, {"cache clear", "cache clear"},
      {"doctor", "doctor"},           {"completion zsh", "completion"}, {"man", "man"},
      {"help", "help"},               {"help exit-codes", "help"},
  };
  for (const Case& c : cases) {
    Cli cli = cli_of(c.line);
    ASSERT_TRUE(cli.has_command()) << c.line;
    EXPECT_EQ(cli.command_path(), c.command) << c.line;
  }
  // No words, or only global flags, still parse but choose no command.
  EXPECT_FALSE(cli_of("").has_command());
  EXPECT_FALSE(cli_of("--json -q").has_command());
}

TEST(Parse, CommandFieldsAndDefaults) {
  // The defaults are a limit and timeout of 20, relevance sort, no source filters and per_source
  // 10.
  SearchArgs search = search_of("s sea surface temperature");
  EXPECT_EQ(search.query, (std::vector<std::string>{"sea", "surface", "temperature"}));
  EXPECT_EQ(search.limit, 20u);
  EXPECT_EQ(search.timeout_s, 20u);
  EXPECT_EQ(search.sort, SortOrder::Relevance);
  EXPECT_FALSE(search.refresh);
  EXPECT_FALSE(search.offline);
  EXPECT_TRUE(search.selection.only.empty());
  EXPECT_TRUE(search.selection.exclude.empty());
  EXPECT_TRUE(search.selection.categories.empty());
  EXPECT_EQ(search.selection.per_source, 10);

  // Flags may sit between query words, and the words on both sides still join the query; 0 is
  // accepted for both limit and timeout.
  search = search_of("search a -n 0 --timeout 0 --sort newest --offline b");
  EXPECT_EQ(search.query, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(search.limit, 0u);
  EXPECT_EQ(search.timeout_s, 0u);
  EXPECT_EQ(search.sort, SortOrder::Newest);
  EXPECT_TRUE(search.offline);

  Cli cli = cli_of("cache warm -s openml,uci --dry-run");
  auto warm = record_of<CacheWarmArgs>(cli);
  // -s splits on commas into separate ids.
  EXPECT_EQ(warm.only, (std::vector<std::string>{"openml", "uci"}));
  EXPECT_TRUE(warm.dry_run);
  EXPECT_TRUE(record_of<CacheClearArgs>(cli_of("cache clear --dry-run")).dry_run);

  cli = cli_of("bench");
  // Bench queries are optional, and -c works there as it does on search.
  EXPECT_TRUE(record_of<BenchArgs>(cli).queries.empty());
  cli = cli_of("bench -c code q1 q2");
  EXPECT_EQ(record_of<BenchArgs>(cli).queries, (std::vector<std::string>{"q1", "q2"}));
  EXPECT_EQ(record_of<BenchArgs>(cli).selection.categories, (std::vector<Category>{Category::Code}));

  cli = cli_of("inspect https://x.org/d --offline");
  EXPECT_EQ(record_of<InspectArgs>(cli).url, "https://x.org/d");
  EXPECT_TRUE(record_of<InspectArgs>(cli).offline);
  EXPECT_EQ(record_of<CompletionArgs>(cli_of("completion powershell")).shell, Shell::Powershell);
  // help with no topic leaves it unset; man is a valid topic as well as a command.
  EXPECT_FALSE(record_of<HelpArgs>(cli_of("help")).topic.has_value());
  EXPECT_EQ(record_of<HelpArgs>(cli_of("help man")).topic, "man");
}

// Global flags are accepted before the command, after it, or between its arguments, and they do
// not end the positional query.
TEST(Parse, GlobalFlagsStandBeforeOrAfterTheCommand) {
  for (const char* line : {"--json search x", "search x --json", "search --json x"}) {
    Cli cli = cli_of(line);
    EXPECT_TRUE(cli.json) << line;
    EXPECT_EQ(record_of<SearchArgs>(cli).query, std::vector<std::string>{"x"}) << line;
  }
  for (const char* line : {"cache info --plain", "--plain cache info", "cache --plain info"}) {
    Cli cli = cli_of(line);
    EXPECT_TRUE(cli.plain) << line;
    EXPECT_EQ(cli.command_path(), "cache info") << line;
  }
  Cli cli = cli_of("-q sources --color never --no-progress --cache-dir /tmp/c --connect-timeout 7 --no-color");
  EXPECT_TRUE(cli.quiet);
  EXPECT_EQ(cli.color, ColorChoice::Never);
  EXPECT_TRUE(cli.no_progress);
  EXPECT_TRUE(cli.no_color);
  EXPECT_EQ(cli.cache_dir, "/tmp/c");
  EXPECT_EQ(cli.connect_timeout_s, 7u);
  // When no flags are given: color Auto, connect timeout 10 and no cache_dir.
  cli = cli_of("sources");
  EXPECT_EQ(cli.color, ColorChoice::Auto);
  EXPECT_EQ(cli.connect_timeout_s, 10u);
  EXPECT_FALSE(cli.cache_dir.has_value());
}

// Each -v counts, whether clustered as -vvv or spread across the line. A short option's value may
// be attached or follow '='.
TEST(Parse, CountersAndShortClusters) {
  EXPECT_EQ(cli_of("-vvv sources").verbose, 3);
  EXPECT_EQ(cli_of("-v sources -v").verbose, 2);
  EXPECT_EQ(cli_of("sources --verbose").verbose, 1);
  Cli cli = cli_of("-qv sources");
  EXPECT_TRUE(cli.quiet);
  EXPECT_EQ(cli.verbose, 1);
  EXPECT_EQ(search_of("search x -n5").limit, 5u);
  EXPECT_EQ(search_of("search x -n=6").limit, 6u);
  EXPECT_EQ(search_of("search x --limit=7").limit, 7u);
  EXPECT_EQ(search_of("search x -szenodo").selection.only, std::vector<std::string>{"zenodo"});
  // An unknown letter inside a cluster is reported on its own, as -z.
  EXPECT_NE(error_of("-vz sources").find("unexpected argument '-z' found"), std::string::npos);
}

TEST(Parse, RepeatedOptionsAndCommaLists) {
  // Repeated -s, -x and -c values are appended in command-line order after the comma split.
  SearchArgs search = search_of("search x -s zenodo,figshare -s kaggle -x google -c economics,finance -c code");
  EXPECT_EQ(search.selection.only, (std::vector<std::string>{"zenodo", "figshare", "kaggle"}));
  EXPECT_EQ(search.selection.exclude, std::vector<std::string>{"google"});
  EXPECT_EQ(search.selection.categories,
            (std::vector<Category>{Category::Economics, Category::Finance, Category::Code}));
  // Duplicates are kept, not merged.
  EXPECT_EQ(search_of("search x -s zenodo -s zenodo").selection.only,
            (std::vector<std::string>{"zenodo", "zenodo"}));
  EXPECT_EQ(search_of("search x -s google").selection.only, std::vector<std::string>{"google"});

  // An empty piece is refused anywhere in the list, whether trailing, leading, doubled or alone,
  // for every list flag, cache warm included.
  for (const char* line : {"search x -s zenodo,", "search x -s ,zenodo", "search x -s zenodo,,kaggle",
                           "search x -c economics,", "search x -x ,", "cache warm -s openml,,uci"})
    EXPECT_NE(error_of(line).find("an empty name between commas"), std::string::npos) << line;
}

// Matching is exact, so a wrong-case value is refused, with a similar-value tip when one exists.
// cache warm takes only catalog sources, so zenodo, valid for search, is refused there. help s
// fails because topics are not command aliases.
TEST(Parse, ValueListsAreExactAndCaseSensitive) {
  struct Case {
    std::string line;
    std::string expected;  // part of the error text
  };
  const std::vector<Case> cases = {
      {"search x -c Economics", "invalid value 'Economics' for '--category <NAMES>'"},
      {"search x -s nosuchsource", "invalid value 'nosuchsource' for '--source <IDS>'"},
      {"search x -x Zenodo", "tip: a similar value exists: 'zenodo'"},
      {"search x --sort Newest", "[possible values: relevance, newest]"},
      {"--color Never sources", "invalid value 'Never' for '--color <WHEN>'"},
      {"completion Bash", "invalid value 'Bash' for '<SHELL>'"},
      {"help s", "invalid value 's' for '<TOPIC>'"},
      {"help foo", "invalid value 'foo' for '<TOPIC>'"},
      {"cache warm -s zenodo", "invalid value 'zenodo' for '--source <IDS>'"},
  };
  for (const Case& c : cases) EXPECT_NE(error_of(c.line).find(c.expected), std::string::npos) << c.line;
  // The source lists are too long to print; the category list is printed.
  EXPECT_EQ(error_of("search x -s nosuchsource").find("possible values"), std::string::npos);
  EXPECT_NE(error_of("search x -c nope").find("[possible values: aggregator, machine-learning"), std::string::npos);

  // A value given after '=' and one given as the next word parse the same way.
  EXPECT_EQ(cli_of("--color=never sources").color, ColorChoice::Never);
  EXPECT_EQ(cli_of("--color always sources").color, ColorChoice::Always);
  EXPECT_TRUE(cli_of("help man").has_command());
  EXPECT_TRUE(cli_of("man").has_command());
}

// A suggestion compares the word with each name at a cost of the product of
// their lengths; a word far longer than every name (one argument may be
// 128 KB) is passed over at once and gets none.
TEST(Parse, ALongMistypedWordGetsNoSuggestion) {
  // 128 KiB of one letter, far longer than any flag, value or command name.
  const std::string word(128 * 1024, 'a');
  // Covers a long flag, a flag value, a list value and a bare command word.
  const std::vector<std::vector<std::string>> lines = {
      {"sources", "--" + word}, {"--color", word, "sources"}, {"search", "x", "-s", word}, {word}};
  for (const auto& words : lines) {
    const auto parsed = parse_words(words);
    ASSERT_FALSE(parsed.has_value());
    const std::string text = strip_escapes(parsed.error().rendered);
    EXPECT_TRUE(text.starts_with("error: ")) << words.front().substr(0, 20);
    EXPECT_EQ(text.find("similar"), std::string::npos) << words.front().substr(0, 20);
  }
  // A short typo still gets its tip, so only long words skip the comparison.
  EXPECT_NE(error_of("sources --jsonn").find("tip: a similar argument exists: '--json'"), std::string::npos);
}

// Limits are plain decimal: leading zeros and one leading plus are allowed, up to 2^64−1.
// Overflow, a minus sign, a doubled plus, hex, exponents, decimals and empty values are all
// refused.
TEST(Parse, WholeNumbersAndRanges) {
  struct Case {
    std::string line;
    std::optional<std::uint64_t> limit;  // nothing: a usage error
  };
  const std::vector<Case> cases = {
      {"search x -n 010", 10},
      {"search x -n +5", 5},
      {"search x -n 18446744073709551615", 18446744073709551615ull},
      {"search x -n 18446744073709551616", std::nullopt},
      {"search x -n -1", std::nullopt},
      {"search x --limit=-1", std::nullopt},
      {"search x -n 0x10", std::nullopt},
      {"search x -n 1e3", std::nullopt},
      {"search x -n 5.0", std::nullopt},
      {"search x -n +", std::nullopt},
      {"search x -n ++5", std::nullopt},
      {"search x --limit=", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.limit) {
      EXPECT_EQ(search_of(c.line).limit, *c.limit) << c.line;
    } else {
      EXPECT_FALSE(parse(c.line).has_value()) << c.line;
    }
  }
  // -1 is read as a flag rather than as a value, so the error is a missing value, not a bad
  // number.
  EXPECT_NE(error_of("search x -n -1").find("a value is required for '--limit <N>' but none was supplied"),
            std::string::npos);

  // per-source runs from 1 to 100 inclusive.
  EXPECT_EQ(search_of("search x --per-source 1").selection.per_source, 1);
  EXPECT_EQ(search_of("search x --per-source 100").selection.per_source, 100);
  EXPECT_EQ(search_of("search x --per-source +7").selection.per_source, 7);
  for (const char* line : {"search x --per-source 0", "search x --per-source 101", "search x --per-source=-5"})
    EXPECT_NE(error_of(line).find("must be from 1 to 100"), std::string::npos) << line;
  EXPECT_EQ(cli_of("--connect-timeout 1 sources").connect_timeout_s, 1u);
  // connect-timeout must be at least 1, while the search timeout still takes 0.
  EXPECT_NE(error_of("--connect-timeout 0 sources").find("must be at least 1"), std::string::npos);
  EXPECT_EQ(search_of("search x --timeout 0").timeout_s, 0u);
}

// Each VELKARIS_ variable fills in its flag when the line gives none. bench reads
// VELKARIS_PER_SOURCE just as search does.
TEST(Parse, EnvironmentFallbacksLoseToTheCommandLine) {
  const Env env = {{"VELKARIS_LIMIT", "7"},          {"VELKARIS_TIMEOUT", "33"},
                   {"VELKARIS_PER_SOURCE", "50"},    {"VELKARIS_EXCLUDE", "zenodo,kaggle"},
                   {"VELKARIS_CONNECT_TIMEOUT", "30"}, {"VELKARIS_CACHE_DIR", "/env/cache"}};
  Cli cli = cli_of("search x", env);
  SearchArgs search = record_of<SearchArgs>(cli);
  EXPECT_EQ(search.limit, 7u);
  EXPECT_EQ(search.timeout_s, 33u);
  EXPECT_EQ(search.selection.per_source, 50);
  EXPECT_EQ(search.selection.exclude, (std::vector<std::string>{"zenodo", "kaggle"}));
  EXPECT_EQ(cli.connect_timeout_s, 30u);
  EXPECT_EQ(cli.cache_dir, "/env/cache");
  EXPECT_EQ(record_of<BenchArgs>(cli_of("bench", env)).selection.per_source, 50);

  // Every flag given on the line wins over its variable.
  cli = cli_of("search x -n 1 --timeout 2 --per-source 7 -x figshare --connect-timeout 5 --cache-dir /cli", env);
  search = record_of<SearchArgs>(cli);
  EXPECT_EQ(search.limit, 1u);
  EXPECT_EQ(search.timeout_s, 2u);
  EXPECT_EQ(search.selection.per_source, 7);
  EXPECT_EQ(search.selection.exclude, std::vector<std::string>{"figshare"});
  EXPECT_EQ(cli.connect_timeout_s, 5u);
  EXPECT_EQ(cli.cache_dir, "/cli");

  // A bad value counts only where the chosen command reads the variable, and
  // only when the command line does not give the flag.
  EXPECT_TRUE(parse("sources", {{"VELKARIS_LIMIT", "abc"}}).has_value());
  EXPECT_TRUE(parse("search x -n 5", {{"VELKARIS_LIMIT", "abc"}}).has_value());
  EXPECT_NE(error_of("search x", {{"VELKARIS_LIMIT", "abc"}})
                .find("invalid value 'abc' for '--limit <N>' from VELKARIS_LIMIT: not a whole number"),
            std::string::npos);
  EXPECT_NE(error_of("bench", {{"VELKARIS_PER_SOURCE", "101"}}).find("must be from 1 to 100"), std::string::npos);
  EXPECT_NE(error_of("search x", {{"VELKARIS_EXCLUDE", "zenodo,"}}).find("an empty name between commas"),
            std::string::npos);
  // Errors name the variable, so the user can tell the bad value came from the environment.
  EXPECT_NE(error_of("search x", {{"VELKARIS_EXCLUDE", "nosuch"}}).find("from VELKARIS_EXCLUDE"), std::string::npos);
  EXPECT_NE(error_of("sources", {{"VELKARIS_CONNECT_TIMEOUT", "0"}}).find("must be at least 1"), std::string::npos);
  // An empty variable counts as unset.
  EXPECT_EQ(search_of("search x", {{"VELKARIS_LIMIT", ""}}).limit, 20u);
}

// After -- every word is positional, flags included, and global flags lose their meaning there
// too.
TEST(Parse, DoubleDashMakesEveryWordPositional) {
  Cli cli = cli_of("search x -- --json -n");
  EXPECT_FALSE(cli.json);
  EXPECT_EQ(record_of<SearchArgs>(cli).query, (std::vector<std::string>{"x", "--json", "-n"}));
  EXPECT_EQ(search_of("search -- -n").query, std::vector<std::string>{"-n"});
  // Without --, a trailing -n takes no value, a lone - is an ordinary word, and -1 gets a tip to
  // use --.
  EXPECT_NE(error_of("search -n").find("a value is required for '--limit <N>'"), std::string::npos);
  EXPECT_EQ(search_of("search - x").query, (std::vector<std::string>{"-", "x"}));
  EXPECT_NE(error_of("search -1").find("tip: to pass '-1' as a value, use '-- -1'"), std::string::npos);
}

// --refresh and --offline clash only together. Repeating a single-value option or flag is refused,
// even when it is a global flag given on both sides of the command. -V is refused after a command.
TEST(Parse, CombinationsThatAreRefused) {
  struct Case {
    std::string line;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"search x --refresh --offline", "the argument '--refresh' cannot be used with '--offline'"},
      {"search x --limit 1 --limit 2", "the argument '--limit <N>' cannot be used multiple times"},
      {"--color never sources --color always", "the argument '--color <WHEN>' cannot be used multiple times"},
      {"--json sources --json", "the argument '--json' cannot be used multiple times"},
      {"--json=1 sources", "unexpected value '1' for '--json' found"},
      {"sources --color", "a value is required for '--color <WHEN>' but none was supplied"},
      {"search", "the following required arguments were not provided:\n  <QUERY>..."},
      {"inspect", "<URL>"},
      {"completion", "<SHELL>"},
      {"frobnicate", "unrecognized subcommand 'frobnicate'"},
      {"serach x", "tip: a similar subcommand exists: 'search'"},
      {"cache help", "unrecognized subcommand 'help'"},
      {"cache --json", "'vlk cache' requires a subcommand but one was not provided"},
      {"sources extra", "unexpected argument 'extra' found"},
      {"sources --jsn", "tip: a similar argument exists: '--json'"},
      {"search x -V", "unexpected argument '-V' found"},
      {"help exit-codes more", "unexpected argument 'more' found"},
  };
  // Every usage error shares one frame: the "error: " prefix and the closing --help hint.
  for (const Case& c : cases) {
    const std::string text = error_of(c.line);
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.line << "\n" << text;
    EXPECT_TRUE(text.starts_with("error: ")) << c.line;
    EXPECT_NE(text.find("\nFor more information, try '--help'.\n"), std::string::npos) << c.line;
  }
  EXPECT_TRUE(parse("search x --refresh").has_value());
  EXPECT_TRUE(parse("search x --offline").has_value());
}

// Every word must be valid UTF-8 except the value of --cache-dir, a path kept byte for byte
// whether it is given as its own word or after '='.
TEST(Parse, InvalidUtf8IsRefusedExceptInAPath) {
  EXPECT_FALSE(parse_words({"search", "caf\xe9"}).has_value());
  EXPECT_FALSE(parse_words({"search", "x", "-s", "\xff"}).has_value());
  Cli cli = read_cli(*parse_words({"--cache-dir", "/tmp/\xff", "sources"}));
  EXPECT_EQ(cli.cache_dir, "/tmp/\xff");
  EXPECT_TRUE(parse_words({"--cache-dir=/tmp/\xfe", "sources"}).has_value());
  // After "--" a path option's name is only a query word, and the error
  // that refuses the next word must not echo its raw bytes.
  for (const auto& words : {std::vector<std::string>{"search", "--", "--cache-dir", "\xff"},
                            std::vector<std::string>{"search", "--", "--cache-dir=\xff"}}) {
    const auto parsed = parse_words(words);
    ASSERT_FALSE(parsed.has_value()) << words.back();
    // Valid UTF-8 in the rendered error shows the bad byte was not copied into it.
    EXPECT_TRUE(is_valid_utf8(parsed.error().rendered)) << parsed.error().rendered;
    EXPECT_NE(parsed.error().rendered.find("invalid UTF-8"), std::string::npos) << parsed.error().rendered;
  }
}

TEST(Parse, AnUnknownLetterInAClusterIsQuotedWhole) {
  // The letter after v is one two-byte UTF-8 character; the error quotes it whole rather than
  // splitting its bytes, so the text stays valid UTF-8.
  const std::string text = error_of("sources -v\xc3\xa9");
  EXPECT_TRUE(is_valid_utf8(text)) << text;
  EXPECT_NE(text.find("unexpected argument '-\xc3\xa9' found"), std::string::npos) << text;
  EXPECT_NE(error_of("sources -vz").find("unexpected argument '-z' found"), std::string::npos);
}

// An empty --cache-dir is refused in both forms, unlike an empty VELKARIS_LIMIT, which counts as
// unset.
TEST(Parse, AnEmptyCacheDirIsRefused) {
  for (const auto& words : {std::vector<std::string>{"--cache-dir", "", "sources"},
                            std::vector<std::string>{"--cache-dir=", "sources"}}) {
    const auto parsed = parse_words(words);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_NE(parsed.error().rendered.find("a path cannot be empty"), std::string::npos) << parsed.error().rendered;
  }
}

// -h, --help and -V come back as failures of the Help or Version kind rather than as errors. A
// command that needs a subcommand but gets none returns HelpOnMissing with its own usage line.
TEST(Parse, HelpAndVersionAreDisplaysAtEveryLevel) {
  struct Case {
    std::string line;
    ParseFailure::Kind kind;
    std::string first_usage;  // the usage line the display carries
  };
  const std::vector<Case> cases = {
      {"-h", ParseFailure::Kind::Help, "Usage: vlk [OPTIONS] [COMMAND]"},
      {"--help", ParseFailure::Kind::Help, "Usage: vlk [OPTIONS] [COMMAND]"},
      {"search -h", ParseFailure::Kind::Help, "Usage: vlk search [OPTIONS] <QUERY>..."},
      {"s --help", ParseFailure::Kind::Help, "Usage: vlk search [OPTIONS] <QUERY>..."},
      {"cache -h", ParseFailure::Kind::Help, "Usage: vlk cache [OPTIONS] <COMMAND>"},
      {"cache warm --help", ParseFailure::Kind::Help, "Usage: vlk cache warm [OPTIONS]"},
      {"cache", ParseFailure::Kind::HelpOnMissing, "Usage: vlk cache [OPTIONS] <COMMAND>"},
      {"--json cache", ParseFailure::Kind::HelpOnMissing, "Usage: vlk cache [OPTIONS] <COMMAND>"},
      {"help --help", ParseFailure::Kind::Help, "Usage: vlk help [OPTIONS] [TOPIC]"},
      {"man -h", ParseFailure::Kind::Help, "Usage: vlk man [OPTIONS]"},
      {"-V", ParseFailure::Kind::Version, ""},
      {"--version", ParseFailure::Kind::Version, ""},
      {"--json -V", ParseFailure::Kind::Version, ""},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.line);
    ASSERT_FALSE(parsed.has_value()) << c.line;
    EXPECT_EQ(parsed.error().kind, c.kind) << c.line;
    const std::string text = strip_escapes(parsed.error().rendered);
    if (c.kind == ParseFailure::Kind::Version) {
      // The version display is one fixed line that ignores the bin name and any other global
      // flags.
      EXPECT_EQ(text, "velkaris 0.9.0\n");
    } else {
      EXPECT_NE(text.find(c.first_usage + "\n"), std::string::npos) << c.line << "\n" << text;
    }
  }
}

}  // namespace
}  // namespace vlk
