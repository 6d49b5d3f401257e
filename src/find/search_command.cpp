/*
 * Turns a parsed search command into printed results or into exactly one SearchError. run_search
 * loads the context, chooses the sources, runs them under an optional deadline and starts the
 * background catalog refresh. It then checks the outcomes in a fixed order: nothing_ran_error
 * first, then unanswered_error when no source answered, and otherwise it merges, cuts, prints,
 * notes and summarises. The one outcomes vector passes through every step. merge_and_order moves
 * the datasets out of it, so anything that reads the dataset counts must run before the merge.
 */
#include "find/search_command.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "cache/eviction.hpp"
#include "find/catalog/background_refresh.hpp"
#include "find/merge.hpp"
#include "find/rank.hpp"
#include "find/runner.hpp"
#include "find/search_notes.hpp"
#include "find/search_output.hpp"
#include "net/context.hpp"
#include "net/send.hpp"
#include "output/color.hpp"
#include "output/progress.hpp"
#include "output/status.hpp"
#include "output/terminal.hpp"
#include "lib/text.hpp"

namespace vlk {
namespace {

using Kind = SourceStatus::Kind;

// One row of the error table: `name` feeds fmt_debug and `message` feeds message().
struct SearchErrorText {
  const char* name;
  const char* message;
};

// In variant order; the Certificate message has a placeholder for its hint.
constexpr SearchErrorText SEARCH_ERROR_TEXTS[] = {
    {"AllFailed",
     "every source failed, so there is nothing to show\n"
     "  Try:   check the connection, then `velkaris search ... -v` for each source's error"},
    {"Offline",
     "no source could be reached; this machine looks offline\n"
     "  Try:   check the connection, or add --offline to search what is cached"},
    {"Certificate", "no source's certificate could be verified, so none answered\n  Try:   {}"},
    {"Unanswered",
     "no source answered before the deadline\n"
     "  Try:   search again in a minute, or add --timeout 0 to wait for every source"},
    {"NothingCached",
     "nothing cached answers this query\n"
     "  Try:   run it once without --offline, or `velkaris cache warm` while online"},
    {"NothingRan", "none of the chosen sources can run\n  Try:   `velkaris sources` shows which keys are missing"},
    {"Resting",
     "every chosen source failed minutes ago and is resting, so none was asked\n"
     "  Try:   name them with -s to ask anyway, or add --offline to search what is cached"},
    {"NoneSelected",
     "no source is left after -s, -c and -x\n"
     "  Try:   `velkaris sources` lists the ids and categories; VELKARIS_EXCLUDE counts as -x"},
};

// Indexes the table by the enum's numeric value, so the row order must match Kind's values 0 to 7;
// for example, Kind::Resting (6) reads the seventh row.
const SearchErrorText& error_text(SearchError::Kind kind) { return SEARCH_ERROR_TEXTS[static_cast<std::size_t>(kind)]; }

// Outcomes of sources that were never asked: the key was missing, or the source was resting after
// an outage.
bool missing_or_resting(const SourceOutcome& outcome) {
  return outcome.status.kind() == Kind::MissingKey || outcome.status.kind() == Kind::Resting;
}

// Outcomes with no final answer. Any one of these makes the list incomplete and makes
// unanswered_error choose Unanswered.
bool silent(const SourceOutcome& outcome) {
  return outcome.status.kind() == Kind::NotWaited || outcome.status.kind() == Kind::Downloading;
}

// Every outcome that ran failed with this kind of request failure.
bool all_ran_failed_with(const std::vector<SourceOutcome>& outcomes, FetchError::Kind error_kind) {
  // Sources that were never asked count as matches, so one Unreachable failure beside a MissingKey
  // row still means "all unreachable". An empty vector also passes. error() is read only once the
  // kind is Failed.
  return std::ranges::all_of(outcomes, [&](const SourceOutcome& outcome) {
    if (missing_or_resting(outcome)) return true;
    return outcome.status.kind() == Kind::Failed && outcome.status.error()->kind() == error_kind;
  });
}

// The -v lines go to stderr whatever the status mode, as text or as one
// "note" event each under --json; a failed write is not worth a failure.
void print_detail_lines(const std::vector<SourceOutcome>& outcomes, bool json) {
  // Each detail line is written on its own, and the result of each write is dropped.
  const ColorWriter writer = status_writer();
  for (const auto& outcome : outcomes) {
    const std::string line = source_detail_line(outcome);
    const std::string bytes = json ? event_line(event_object("note", line)) : line + "\n";
    (void)writer.write(bytes);
  }
}

// The merge takes each outcome's datasets by move, so the outcomes' dataset lists must not be read
// afterwards. The pipeline merges the answers, weights them by how well they cover the query, then
// ranks them. Newest re-sorts that ranked list by update time, and only when there are two or more
// results.
std::vector<MergedResult> merge_and_order(std::vector<SourceOutcome>& outcomes, const std::string& query,
                                          SortOrder sort) {
  std::vector<SourceAnswer> answers;
  answers.reserve(outcomes.size());
  for (auto& outcome : outcomes) answers.emplace_back(outcome.spec->id, std::move(outcome.datasets));
  std::vector<MergedResult> results = rank_results(weight_by_coverage(query, merge_results(std::move(answers))));
  if (sort == SortOrder::Newest && results.size() >= 2) sort_by_updated(results);
  return results;
}

// --json takes precedence over plain output, and plain output over the text layout.
Status print_results(const RunSettings& settings, const SearchDocument& document) {
  if (settings.json) return write_search_json(settings.color, document);
  if (settings.plain) return write_plain_results(settings.color, document.results);
  return write_text_results(settings.color, document.results);
}

}  // namespace

// Only the Certificate text holds a `{}`, so only it goes through runtime formatting with the
// hint. Every other text is returned as it is.
std::string SearchError::message() const {
  const char* text = error_text(kind_).message;
  if (kind_ == Kind::Certificate) return fmt::format(fmt::runtime(text), hint_);
  return text;
}

// A Certificate error with hint h prints as Certificate("h"), since `{:?}` quotes and escapes the
// hint. The other kinds print their bare name.
std::string SearchError::fmt_debug() const {
  const char* name = error_text(kind_).name;
  if (kind_ == Kind::Certificate) return fmt::format("{}({:?})", name, hint_);
  return name;
}

// For example, {"air", "quality"} becomes "air quality". No word is trimmed or quoted.
std::string join_query(const std::vector<std::string>& words) { return fmt::format("{}", fmt::join(words, " ")); }

// Counts the rows that need a key and have no credential stored in their key slot.
std::size_t count_missing_keys(const std::vector<const SourceSpec*>& rows, const Credentials& credentials) {
  return static_cast<std::size_t>(std::ranges::count_if(
      rows, [&](const SourceSpec* row) { return needs_key(*row) && credentials.find(row->key_slot) == nullptr; }));
}

// For example, runnable 3, one missing key and program "velkaris" give: searching 3 sources for
// "q"; 1 needs a key, see `velkaris doctor`.
std::string search_stage_message(std::size_t runnable, std::string_view query, bool offline,
                                 std::size_t missing_keys, std::string_view program) {
  const std::string key_part =
      missing_keys == 0 ? std::string()
                        : fmt::format("; {} {} a key, see `{} doctor`", missing_keys,
                                      missing_keys == 1 ? "needs" : "need", program);
  // The query may come from a script or an agent: escape sequences and
  // direction overrides in it must not reach the terminal. What the sources
  // are sent is the query as typed.
  return fmt::format("searching {} for \"{}\"{}{}", count_noun(runnable, "source"), sanitize_text(query),
                     offline ? ", offline" : "", key_part);
}

// Pads the id to 22 columns and right-aligns the milliseconds and the result count, so the -v
// lines line up as a table.
std::string source_detail_line(const SourceOutcome& outcome) {
  return fmt::format("{:<22} {:>5} ms  {:>3} results  {}", outcome.spec->id, whole_ms(outcome.elapsed),
                     outcome.datasets.size(), status_label(outcome.status));
}

// Returns an error only when no outcome ran; an empty vector also yields NothingRan. If any source
// rested, Resting is chosen over NothingRan, because its hint (ask with -s) applies.
std::optional<SearchError> nothing_ran_error(const std::vector<SourceOutcome>& outcomes) {
  if (!std::ranges::all_of(outcomes, missing_or_resting)) return std::nullopt;
  const bool resting = std::ranges::any_of(
      outcomes, [](const SourceOutcome& outcome) { return outcome.status.kind() == Kind::Resting; });
  return SearchError(resting ? SearchError::Kind::Resting : SearchError::Kind::NothingRan);
}

// The order of the checks decides the error. Offline mode always means NothingCached. Any silent
// source means Unanswered before any failure kind is weighed. Only then come all-Unreachable
// (Offline), all-Certificate, and finally AllFailed. The hint callback runs only on the
// Certificate branch.
SearchError unanswered_error(const std::vector<SourceOutcome>& outcomes, bool offline,
                             std::string (*certificate_hint)()) {
  if (offline) return SearchError(SearchError::Kind::NothingCached);
  if (std::ranges::any_of(outcomes, silent)) return SearchError(SearchError::Kind::Unanswered);
  if (all_ran_failed_with(outcomes, FetchError::Kind::Unreachable)) return SearchError(SearchError::Kind::Offline);
  if (all_ran_failed_with(outcomes, FetchError::Kind::Certificate)) return SearchError::certificate(certificate_hint());
  return SearchError(SearchError::Kind::AllFailed);
}

bool any_answered(const std::vector<SourceOutcome>& outcomes) {
  return std::ranges::any_of(outcomes, [](const SourceOutcome& outcome) { return outcome.status.answered(); });
}

// Uses the same rule as the summary: it lists the ids when there are at most three, else gives a
// count.
std::optional<std::string> not_waited_warning(const std::vector<SourceOutcome>& outcomes) {
  const std::vector<std::string_view> names = not_waited_names(outcomes);
  if (names.empty()) return std::nullopt;
  return fmt::format("{} not waited for", names_or_count(names));
}

// Errors from loading the context pass through unchanged, before any source is chosen.
Status run_search(const SearchArgs& args, const RunSettings& settings) {
  auto loaded = load_context();
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  std::shared_ptr<Context> ctx = std::move(*loaded);

  auto options = std::make_shared<SearchOptions>();
  options->query = join_query(args.query);
  options->sources = select_sources(args.selection);
  options->per_source = args.selection.per_source;
  // Resting sources are still asked in offline mode or when -s names sources.
  options->ask_resting = args.offline || !args.selection.only.empty();
  // An empty selection fails here, before any key counting or stage line.
  if (options->sources.empty()) return std::unexpected(SearchError(SearchError::Kind::NoneSelected).to_error());

  const std::size_t chosen = options->sources.size();
  const std::size_t missing_keys = count_missing_keys(options->sources, ctx->credentials);
  // Guards the subtraction against underflow; for example, 4 chosen with 1 missing key gives 3
  // runnable. The stage line is shown only when something will run.
  const std::size_t runnable = missing_keys < chosen ? chosen - missing_keys : 0;
  if (runnable > 0)
    status_stage(search_stage_message(runnable, options->query, args.offline, missing_keys, program_name()));

  // The bar is sized to the runnable sources, not to every chosen one.
  const ProgressBar bar = new_progress_bar(runnable, "sources");
  std::optional<std::chrono::seconds> deadline;
  if (args.timeout_s != 0) {
    // A number of seconds beyond the clock's range must not wrap round into
    // the past; the runner caps any long wait itself.
    constexpr auto longest = static_cast<std::uint64_t>(std::chrono::seconds::max().count());
    // The value is clamped before conversion: 30 becomes 30 s, and a value above seconds::max
    // becomes seconds::max instead of a negative count.
    deadline = std::chrono::seconds(static_cast<std::chrono::seconds::rep>(std::min(args.timeout_s, longest)));
  }
  // A local copy of the query is kept for merging and printing, apart from the shared options
  // handed to the runner.
  const std::string query = options->query;
  std::vector<SourceOutcome> outcomes = run_source_jobs(ctx, options, args.refresh, bar, deadline);
  // The bar is cleared before any further line reaches the terminal.
  bar.finish_and_clear();

  // The refresh and the cache pruning run before any early return, so they also happen when
  // nothing answered.
  const bool background = start_background_refresh(*ctx, outcomes);
  evict_cache(ctx->cache_dir);

  // At -vv the detail lines come before the error checks, so they are shown on failed searches
  // too.
  if (settings.verbosity >= 2) print_detail_lines(outcomes, settings.json);

  if (auto error = nothing_ran_error(outcomes)) return std::unexpected(error->to_error());
  if (!any_answered(outcomes)) {
    // On failure the notes and the not-waited warning are printed first, then the single error is
    // returned.
    search_notes(outcomes, background, ctx->cache_dir);
    if (auto warning = not_waited_warning(outcomes)) warn(std::move(*warning));
    return std::unexpected(unanswered_error(outcomes, args.offline, &certificate_hint).to_error());
  }

  std::vector<SourceSummary> summaries;
  summaries.reserve(outcomes.size());
  // Summaries and the completeness flag are taken before merge_and_order moves the datasets out of
  // the outcomes.
  for (const auto& outcome : outcomes) summaries.push_back(summarize_outcome(outcome));
  const bool complete = std::ranges::none_of(outcomes, silent);

  std::vector<MergedResult> results = merge_and_order(outcomes, query, args.sort);
  const std::size_t total = results.size();
  // For example, 25 results with a limit of 10 keep the first 10. `total` still reports 25 to the
  // summary.
  const std::size_t shown = static_cast<std::size_t>(std::min<std::uint64_t>(total, args.limit));
  results.resize(shown);

  const SearchDocument document{query, complete, results, summaries};
  // If printing fails, that status is returned and the notes and summary are skipped.
  if (auto printed = print_results(settings, document); !printed) return printed;

  // Notes and the summary follow the list, using the outcomes' statuses, which the merge left in
  // place.
  search_notes(outcomes, background, ctx->cache_dir);
  print_summary(query, outcomes, total, shown);
  return {};
}

}  // namespace vlk
