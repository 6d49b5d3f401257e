/*
 * Turns argv into one command run and an exit status. The arguments after the program name are
 * first pre-scanned and then parsed against the command table. A parse failure is reported with
 * the pre-scan's json and colour choices, since no parsed flags exist at that point. After a
 * successful parse, it builds RunSettings for the command and writes the process-wide settings
 * (status mode, stderr colour, Unicode, cache budget, cache directory, connect timeout) before
 * calling run. A bad cache budget from the environment is reported as a usage failure, and errors
 * from the command go to report_run_error.
 */
#include "app/startup.hpp"

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "app/dispatch.hpp"
#include "cache/eviction.hpp"
#include "cli/parser.hpp"
#include "cli/prescan.hpp"
#include "cli/usage_error_text.hpp"
#include "lib/unicode.hpp"
#include "lib/text.hpp"
#include "output/color.hpp"
#include "output/error_report.hpp"
#include "output/stream.hpp"
#include "lib/env.hpp"

namespace vlk {
namespace {


// Maps each enumerator to its counterpart. The return after the switch covers a value outside the
// listed enumerators, for which the switch would otherwise fall through.
UsageError::Kind usage_kind(ParseFailure::Kind kind) {
  switch (kind) {
    case ParseFailure::Kind::Help: return UsageError::Kind::Help;
    case ParseFailure::Kind::HelpOnMissing: return UsageError::Kind::HelpOnMissing;
    case ParseFailure::Kind::Version: return UsageError::Kind::Version;
    case ParseFailure::Kind::Error: return UsageError::Kind::Error;
  }
  return UsageError::Kind::Error;
}

int report(const ParseFailure& failure, const PreScan& scan) {
  return report_usage_error(UsageError{usage_kind(failure.kind), failure.rendered, parser_color(scan)}, scan.json);
}

// The settings live until the process ends; the path is copied into storage
// that is never freed, since source threads may read it during exit.
const char* lasting_copy(const std::string& text) {
  char* copy = new char[text.size() + 1];
  // Copies size() + 1 bytes so that the terminating NUL from c_str() is copied too.
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

RunSettings run_settings_for(const Cli& cli) {
  RunSettings settings;
  settings.json = cli.json;
  settings.plain = cli.plain;
  settings.progress = !cli.no_progress;
  // Quiet gives 0 even when --verbose is also given, any verbose count gives 2, and otherwise
  // verbosity is 1.
  settings.verbosity = cli.quiet ? 0 : (cli.verbose > 0 ? 2 : 1);
  // --plain forces colour off just as --no-color does; otherwise the parsed colour choice is kept.
  settings.color = cli.plain || cli.no_color ? ColorChoice::Never : cli.color;
  return settings;
}

StatusMode status_mode_for(const Cli& cli, bool stderr_is_terminal) {
  // The checks run in priority order: quiet beats json, json beats no_progress, and only then does
  // the terminal test choose Live.
  if (cli.quiet) return StatusMode::Quiet;
  if (cli.json) return StatusMode::Json;
  if (cli.no_progress) return StatusMode::Plain;
  return stderr_is_terminal ? StatusMode::Live : StatusMode::Plain;
}

std::expected<std::optional<std::uint64_t>, std::string> cache_budget_from(const std::optional<std::string>& raw) {
  if (!raw) return std::optional<std::uint64_t>{};
  auto refuse = [&] {
    return std::unexpected(fmt::format(
        "invalid value '{}' for {}: whole megabytes from {} to {}\n\ntip: set it to a number such as 100, or unset "
        "it for the {} MB default\n",
        to_valid_utf8(*raw), CACHE_MAX_VAR, CACHE_MAX_MB_MIN, CACHE_MAX_MB_MAX, DEFAULT_CACHE_BUDGET_BYTES / BYTES_PER_MB));
  };
  // Text that is not valid UTF-8 is refused before trimming, and the message still shows it
  // through to_valid_utf8.
  if (!is_valid_utf8(*raw)) return refuse();
  const std::string_view trimmed = trim_white_space(*raw);
  auto number = parse_whole_number(trimmed, false);
  // Example: " 250 " trims to "250"; if it lies within the bounds, the result is 250 *
  // BYTES_PER_MB. A number below CACHE_MAX_MB_MIN or above CACHE_MAX_MB_MAX gets the same refusal
  // as unparsable text.
  if (!number || number->magnitude < CACHE_MAX_MB_MIN || number->magnitude > CACHE_MAX_MB_MAX) return refuse();
  return std::optional<std::uint64_t>{number->magnitude * BYTES_PER_MB};
}

std::string bin_name_from_argv0(const char* argv0) {
  // A null or empty argv[0] falls back to the fixed name.
  if (argv0 == nullptr || *argv0 == '\0') return "velkaris";
  std::string_view path(argv0);
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  // Catches a path that ends in '/', which leaves nothing after the last slash. A normal path such
  // as "/usr/bin/velkaris" gives "velkaris".
  if (path.empty()) return "velkaris";
  return to_valid_utf8(path);
}

int run_program(int argc, char** argv) {
  std::vector<std::string> args;
  // argv[0] is skipped here because the program name reaches the parser separately, through
  // options.bin_name.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const PreScan scan = prescan_args(args);

  ParseOptions options;
  options.bin_name = bin_name_from_argv0(argc > 0 ? argv[0] : nullptr);
  auto parsed = parse_command_line(cli_command(), args, options);
  // Failures here also cover help and version displays, which usage_kind maps to their own kinds
  // before reporting.
  if (!parsed) return report(parsed.error(), scan);
  Cli cli = read_cli(std::move(*parsed));

  // The MCP server must see a closed stdout as a write error it can handle.
  if (cli.command_path() == "mcp") QUIET_BROKEN_PIPE.store(false);

  const RunSettings settings = run_settings_for(cli);
  ProcessSettings& process = process_settings_mut();
  // These writes happen before run, so every command starts with the process settings already
  // fixed.
  process.status_mode = status_mode_for(cli, is_terminal(StdStream::Stderr));
  process.stderr_color = keeps_color(StdStream::Stderr, settings.color);
  process.unicode = !cli.plain;

  auto budget = cache_budget_from(env_value(CACHE_MAX_VAR));
  if (!budget) return report(raw_usage_failure(budget.error()), scan);
  // When the variable is unset, the budget already held in the process settings is left as it is.
  if (*budget) process.cache_budget_bytes = **budget;
  if (cli.cache_dir) process.cache_dir_override = lasting_copy(*cli.cache_dir);
  process.connect_timeout_s = cli.connect_timeout_s;

  auto outcome = run(std::move(cli), settings);
  if (!outcome) return report_run_error(outcome.error(), settings.json, settings.color);
  return 0;
}

}  // namespace vlk
