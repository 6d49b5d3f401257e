// The tallies of a benchmark: one row per chosen source, fed by every
// outcome of every query (requests, answers, hits, latencies, distinct
// failure texts) and by every merged result (found alone, or together with
// which other sources). Pure; counters saturate instead of wrapping.
// `sort_rows` gives the report order: most answers first, then the faster
// median, rows equal in both keeping their earlier (registry) order.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "find/merged_result.hpp"
#include "find/outcome.hpp"

namespace vlk {

struct BenchRow {
  std::string id{};
  std::uint64_t attempts = 0;
  std::uint64_t answered = 0;
  std::uint64_t results = 0;
  std::uint64_t contributed = 0;
  std::uint64_t unique = 0;
  std::map<std::string, std::uint64_t> shared_with{};  // byte-wise by id
  std::vector<std::string> errors{};                   // distinct, first met first
  std::vector<std::chrono::nanoseconds> durations{};   // of every request
  std::uint64_t median_ms = 0;                         // set by source_stats
  std::uint64_t worst_ms = 0;

  bool operator==(const BenchRow&) const = default;
};

// One query's outcome for this row's source. Missing keys and resting
// sources only note their text; everything else is a request.
void tally_outcome(BenchRow& row, const SourceOutcome& outcome);

// The rows in the order given, found by id.
class BenchTally {
 public:
  explicit BenchTally(const std::vector<std::string>& ids);

  BenchRow* find(std::string_view id);
  // Credits every source of every merged result; ids without a row are ignored.
  void tally_merged(const std::vector<MergedResult>& merged);

  std::vector<BenchRow> take_rows() && { return std::move(rows_); }

 private:
  std::vector<BenchRow> rows_;
  std::map<std::string, std::size_t, std::less<>> index_;
};

// Sorts the durations and fills median_ms (the element at n / 2, no
// averaging) and worst_ms; both 0 without durations.
void source_stats(BenchRow& row);

void sort_rows(std::vector<BenchRow>& rows);

// The shared_with entry with the largest count, the greatest id among equal
// counts; absent for an empty map.
std::optional<std::pair<std::string, std::uint64_t>> overlap_leader(const BenchRow& row);

}  // namespace vlk
