/*
 * Accumulates bench statistics per source. tally_outcome counts one query's outcome into a row,
 * BenchTally keeps the rows in constructor order with an id-to-index map, and tally_merged credits
 * each source named by each merged result. source_stats then turns the collected durations into
 * median and worst milliseconds, while sort_rows and overlap_leader order the rows and pick each
 * row's strongest overlap. Every counter goes through add_saturating.
 */
#include "bench_cmd/bench_tally.hpp"

#include <algorithm>

#include "find/search_output.hpp"
#include "lib/saturating.hpp"

namespace vlk {
namespace {

using Kind = SourceStatus::Kind;

void note_error(BenchRow& row, std::string text) {
  // A linear search keeps the errors distinct and in first-seen order, so a label repeated across
  // queries adds nothing.
  if (std::ranges::find(row.errors, text) == row.errors.end()) row.errors.push_back(std::move(text));
}

void increment(std::uint64_t& counter) { counter = add_saturating(counter, 1); }

}  // namespace

void tally_outcome(BenchRow& row, const SourceOutcome& outcome) {
  const Kind kind = outcome.status.kind();
  // These outcomes made no request, so they add neither an attempt nor a duration.
  if (kind == Kind::MissingKey || kind == Kind::Resting) {
    note_error(row, status_label(outcome.status));
    return;
  }
  increment(row.attempts);
  row.durations.push_back(outcome.elapsed);
  if (outcome.status.answered()) {
    increment(row.answered);
    row.results = add_saturating(row.results, outcome.datasets.size());
  } else {
    note_error(row, status_label(outcome.status));
  }
}

BenchTally::BenchTally(const std::vector<std::string>& ids) {
  rows_.reserve(ids.size());
  for (const std::string& id : ids) {
    // A repeated id keeps only its first row, so find always lands on that row.
    if (index_.contains(id)) continue;
    index_.emplace(id, rows_.size());
    rows_.push_back(BenchRow{.id = id});
  }
}

BenchRow* BenchTally::find(std::string_view id) {
  const auto found = index_.find(id);
  // Returns a pointer into rows_, which stays valid because rows_ only grows inside the
  // constructor.
  return found == index_.end() ? nullptr : &rows_[found->second];
}

void BenchTally::tally_merged(const std::vector<MergedResult>& merged) {
  for (const MergedResult& result : merged) {
    for (const std::string& source : result.sources) {
      BenchRow* row = find(source);
      if (row == nullptr) continue;
      increment(row->contributed);
      // Example: a result found by sources a and b gives each of them contributed + 1 and adds 1
      // to the other's shared_with entry. A result found by a alone gives a contributed + 1 and
      // unique + 1.
      if (result.sources.size() == 1) increment(row->unique);
      for (const std::string& other : result.sources)
        if (other != source) increment(row->shared_with[other]);
    }
  }
}

void source_stats(BenchRow& row) {
  std::ranges::sort(row.durations);
  if (row.durations.empty()) {
    row.median_ms = 0;
    row.worst_ms = 0;
    return;
  }
  // Example: four sorted durations give index 2, the upper of the two middle values.
  row.median_ms = whole_ms(row.durations[row.durations.size() / 2]);
  row.worst_ms = whole_ms(row.durations.back());
}

void sort_rows(std::vector<BenchRow>& rows) {
  std::ranges::stable_sort(rows, [](const BenchRow& a, const BenchRow& b) {
    // Rows with equal answer counts fall back to the smaller median.
    if (a.answered != b.answered) return a.answered > b.answered;
    return a.median_ms < b.median_ms;
  });
}

std::optional<std::pair<std::string, std::uint64_t>> overlap_leader(const BenchRow& row) {
  std::optional<std::pair<std::string, std::uint64_t>> leader;
  // The map runs in id order, so ">=" leaves the greatest id among equals.
  for (const auto& [id, count] : row.shared_with)
    if (!leader || count >= leader->second) leader = {id, count};
  return leader;
}

}  // namespace vlk
