// The `search` command from end to end: load the run context, choose the
// sources, announce the search, ask every source in parallel under the
// deadline, hand expired or missing catalogs to a background download, prune
// the cache, then either fail with the one search error that explains why
// nothing answered, or merge, score, order and cut the answers, print them
// with the notes and close with a summary line.
//
// It runs on the main thread and returns without waiting for source threads
// the runner stopped waiting for; their late answers are discarded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "find/sort_order.hpp"
#include "find/outcome.hpp"
#include "find/selection.hpp"
#include "lib/credentials.hpp"
#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

// The search's own record, filled by the command line from the rows of the
// surface table that name its fields; every default lives in those rows.
struct SearchArgs {
  std::vector<std::string> query;  // words in command-line order
  Selection selection;
  std::uint64_t limit = 0;
  SortOrder sort = SortOrder::Relevance;
  bool refresh = false;
  bool offline = false;  // OFFLINE is already set when true
  std::uint64_t timeout_s = 0;  // 0: no deadline, wait for every source
};

// Why a search produced no list.
class SearchError {
 public:
  enum class Kind : std::uint8_t {
    AllFailed = 0,
    Offline = 1,
    Certificate = 2,
    Unanswered = 3,
    NothingCached = 4,
    NothingRan = 5,
    Resting = 6,
    NoneSelected = 7,
  };

  explicit SearchError(Kind kind) : kind_(kind) {}
  static SearchError certificate(std::string hint) {
    SearchError error(Kind::Certificate);
    error.hint_ = std::move(hint);
    return error;
  }

  Kind kind() const { return kind_; }
  const std::string& hint() const { return hint_; }  // Certificate only

  // The headline, then "\n  Try:   " and the hint.
  std::string message() const;
  // The variant name; Certificate as a one-field tuple with its hint.
  std::string fmt_debug() const;
  Error to_error() const { return Error(message()); }

  bool operator==(const SearchError&) const = default;

 private:
  Kind kind_;
  std::string hint_;
};

// The query words joined by one space, as they are.
std::string join_query(const std::vector<std::string>& words);

// Chosen rows that cannot run because their required key is missing.
std::size_t count_missing_keys(const std::vector<const SourceSpec*>& rows, const Credentials& credentials);

// "searching {n source(s)} for \"{query}\"[, offline][; {k} need(s) a key,
// see `{program} doctor`]"; `runnable` is the chosen count less `missing_keys`.
std::string search_stage_message(std::size_t runnable, std::string_view query, bool offline,
                                 std::size_t missing_keys, std::string_view program);

// "{id:<22} {ms:>5} ms  {records:>3} results  {label}"
std::string source_detail_line(const SourceOutcome& outcome);

// The error of a search in which no source could run at all (every outcome
// lacks its key or rests after an outage); nothing when some source ran.
std::optional<SearchError> nothing_ran_error(const std::vector<SourceOutcome>& outcomes);

// The error of a search in which sources ran but none answered.
// `certificate_hint` is asked only when that error is the one chosen.
SearchError unanswered_error(const std::vector<SourceOutcome>& outcomes, bool offline,
                             std::string (*certificate_hint)());

bool any_answered(const std::vector<SourceOutcome>& outcomes);

// "{ids or count} not waited for"; nothing when every source reported.
std::optional<std::string> not_waited_warning(const std::vector<SourceOutcome>& outcomes);

Status run_search(const SearchArgs& args, const RunSettings& settings);

}  // namespace vlk
