/*
 * Tests the benchmark bookkeeping from start to finish. tally_outcome folds each source outcome
 * into a BenchRow, and BenchTally::tally_merged credits each merged hit to the sources that found
 * it. source_stats and sort_rows then finish the rows, and bench_text, bench_plain and
 * bench_document render them. Small builders make registry-backed outcomes and merged results, so
 * each test states only the counts it checks. The expected values serve as worked examples of the
 * counting, clamping, ordering and formatting rules.
 */
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <tuple>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bench_cmd/bench_command.hpp"
#include "bench_cmd/bench_output.hpp"
#include "bench_cmd/bench_tally.hpp"
#include "lib/saturating.hpp"
#include "sources/registry.hpp"

namespace vlk {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
// Counters that start at this ceiling show that additions clamp instead of wrapping around.
constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

// Searches SOURCE_REGISTRY by id one row at a time. A mistyped id throws, so the test fails
// instead of leaving an outcome with no spec.
const SourceSpec& spec(std::string_view id) {
  for (const SourceSpec& row : SOURCE_REGISTRY)
    if (row.id == id) return row;
  throw std::runtime_error("no such source");
}

// Adds `records` identical datasets, because the tally reads only how many an outcome brought, not
// what they hold.
SourceOutcome outcome(std::string_view id, SourceStatus status, std::chrono::nanoseconds elapsed,
                      std::size_t records = 0) {
  SourceOutcome out;
  out.spec = &spec(id);
  out.status = std::move(status);
  out.elapsed = elapsed;
  for (std::size_t i = 0; i < records; ++i) out.datasets.push_back(Dataset::new_("t", "https://x"));
  return out;
}

// Builds one merged hit credited to every id in `sources`.
MergedResult merged(std::vector<std::string> sources) {
  return MergedResult{Dataset::new_("t", "https://x"), std::move(sources), 0.0};
}

// Traces eleven outcomes. missing_key and both resting outcomes are not attempts, which leaves 8
// timed attempts. ok, cached, stale_cache and expired_catalog count as answered, giving 4, and
// their records sum to 3+2+1+4 = 10. Errors keep first-seen order and drop repeats, so the two 503
// failures and the two resting skips each appear once. The stale cache's timeout adds no message.
TEST(TallyOutcome, EveryStatusKind) {
  BenchRow row{.id = "zenodo"};
  tally_outcome(row, outcome("zenodo", SourceStatus::ok(), 100ms, 3));
  tally_outcome(row, outcome("zenodo", SourceStatus::cached(), 10ms, 2));
  tally_outcome(row, outcome("zenodo", SourceStatus::stale_cache(FetchError::timeout()), 20ms, 1));
  tally_outcome(row, outcome("zenodo", SourceStatus::expired_catalog(), 30ms, 4));
  tally_outcome(row, outcome("zenodo", SourceStatus::failed(FetchError::status(503)), 40ms));
  tally_outcome(row, outcome("zenodo", SourceStatus::failed(FetchError::status(503)), 50ms));
  tally_outcome(row, outcome("zenodo", SourceStatus::not_waited(3s), 60ms));
  tally_outcome(row, outcome("zenodo", SourceStatus::downloading(), 70ms));
  tally_outcome(row, outcome("zenodo", SourceStatus::missing_key(KeySlot::Fred), 0ms));
  tally_outcome(row, outcome("zenodo", SourceStatus::resting(12), 0ms));
  tally_outcome(row, outcome("zenodo", SourceStatus::resting(12), 0ms));

  EXPECT_EQ(row.attempts, 8u);
  EXPECT_EQ(row.answered, 4u);
  EXPECT_EQ(row.results, 10u);
  EXPECT_EQ(row.durations.size(), 8u);
  EXPECT_EQ(row.errors, (std::vector<std::string>{"answered HTTP 503", "not waited for after 3 s",
                                                  "downloading its catalog", "needs $FRED_API_KEY",
                                                  "skipped, outage 12 s ago"}));
}

// One ok outcome with 5 records would wrap these counters under plain addition. Instead attempts,
// answered and results all stop at U64_MAX.
TEST(TallyOutcome, CountersSaturate) {
  BenchRow row{.id = "zenodo", .attempts = U64_MAX, .answered = U64_MAX, .results = U64_MAX - 1};
  tally_outcome(row, outcome("zenodo", SourceStatus::ok(), 1ms, 5));
  EXPECT_EQ(row.attempts, U64_MAX);
  EXPECT_EQ(row.answered, U64_MAX);
  EXPECT_EQ(row.results, U64_MAX);

  // contributed and shared_with also clamp when a merged hit lands on counters that are already at
  // the ceiling.
  BenchTally tally({"a", "b"});
  tally.find("a")->contributed = U64_MAX;
  tally.find("a")->shared_with["b"] = U64_MAX;
  tally.tally_merged({merged({"a", "b"})});
  EXPECT_EQ(tally.find("a")->contributed, U64_MAX);
  EXPECT_EQ(tally.find("a")->shared_with["b"], U64_MAX);
  EXPECT_EQ(add_saturating(U64_MAX - 2, 2), U64_MAX);
  EXPECT_EQ(add_saturating(U64_MAX - 2, 3), U64_MAX);
  EXPECT_EQ(add_saturating(2, 3), 5u);
}

// Worked through, a appears in {a}, {a,b} and {b,a,c}: it contributed 3, has 1 unique hit and
// shares 2 with b and 1 with c. c contributed 2, and the lone {c} is unique. The zz hit adds no
// row, and rows keep the order the tally was built with.
TEST(TallyMerged, ContributedUniqueAndSharedWith) {
  BenchTally tally({"a", "b", "c"});
  tally.tally_merged({merged({"a"}), merged({"a", "b"}), merged({"b", "a", "c"}), merged({"c"}), merged({"zz"})});
  auto rows = std::move(tally).take_rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "a");
  EXPECT_EQ((std::tuple{rows[0].contributed, rows[0].unique}), (std::tuple{3u, 1u}));
  EXPECT_EQ(rows[0].shared_with, (std::map<std::string, std::uint64_t>{{"b", 2}, {"c", 1}}));
  EXPECT_EQ((std::tuple{rows[1].contributed, rows[1].unique}), (std::tuple{2u, 0u}));
  EXPECT_EQ(rows[1].shared_with, (std::map<std::string, std::uint64_t>{{"a", 2}, {"c", 1}}));
  EXPECT_EQ((std::tuple{rows[2].contributed, rows[2].unique}), (std::tuple{2u, 1u}));
  // These invariants hold for any input: unique hits, and hits shared with any one peer, never
  // exceed what the source contributed.
  for (const BenchRow& row : rows) {
    EXPECT_LE(row.unique, row.contributed);
    for (const auto& [id, count] : row.shared_with) EXPECT_LE(count, row.contributed) << row.id << id;
  }
}

// The median is the element at index size/2 of the sorted durations, and both figures are
// truncated to whole milliseconds. For example, 1999999999 ns gives 1999, and the upper middle of
// {1ms, 999999ns} is 1 ms. An empty list gives 0 for both.
TEST(SourceStats, MedianIsTheUpperMiddleAndWorstTheLargest) {
  const struct {
    std::vector<std::chrono::nanoseconds> durations;
    std::uint64_t median_ms;
    std::uint64_t worst_ms;
  } cases[] = {
      {{}, 0, 0},
      {{250ms}, 250, 250},
      {{400ms, 100ms, 300ms, 200ms}, 300, 400},
      {{30ms, 10ms, 20ms}, 20, 30},
      {{1999999999ns, 1s}, 1999, 1999},
      {{1ms, 999999ns}, 1, 1},
  };
  for (const auto& c : cases) {
    BenchRow row{.id = "x", .durations = c.durations};
    source_stats(row);
    EXPECT_EQ(row.median_ms, c.median_ms) << c.durations.size();
    EXPECT_EQ(row.worst_ms, c.worst_ms) << c.durations.size();
    EXPECT_TRUE(std::ranges::is_sorted(row.durations));
  }
}

// Rows with more answers lead, and equal answer counts go by the lower median. fast-full and
// tie-first tie on both and keep their input order.
TEST(SortRows, AnsweredDescendingThenMedianWithEarlierOrderForTies) {
  std::vector<BenchRow> rows = {
      BenchRow{.id = "slow-full", .answered = 6, .median_ms = 900},
      BenchRow{.id = "half", .answered = 3, .median_ms = 10},
      BenchRow{.id = "fast-full", .answered = 6, .median_ms = 100},
      BenchRow{.id = "tie-first", .answered = 6, .median_ms = 100},
      BenchRow{.id = "none", .answered = 0, .median_ms = 0},
  };
  sort_rows(rows);
  std::vector<std::string> ids;
  for (const BenchRow& row : rows) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"fast-full", "tie-first", "slow-full", "half", "none"}));
}

// The peer with the largest shared count wins. Ties go to the greatest id in plain byte order, and
// a row with no peers has no leader.
TEST(OverlapLeader, LargestCountThenGreatestId) {
  const struct {
    std::map<std::string, std::uint64_t> shared_with;
    std::optional<std::pair<std::string, std::uint64_t>> leader;
  } cases[] = {
      {{}, std::nullopt},
      {{{"b", 1}}, std::pair<std::string, std::uint64_t>{"b", 1}},
      {{{"a", 3}, {"b", 2}}, std::pair<std::string, std::uint64_t>{"a", 3}},
      {{{"a", 3}, {"c", 3}, {"b", 3}}, std::pair<std::string, std::uint64_t>{"c", 3}},
      {{{"Z", 2}, {"a", 2}}, std::pair<std::string, std::uint64_t>{"a", 2}},  // byte-wise: "a" > "Z"
  };
  for (const auto& c : cases) EXPECT_EQ(overlap_leader(BenchRow{.shared_with = c.shared_with}), c.leader);
}

// figshare and datacite tie at 5, so figshare, the greater id, is the leader in every rendering
// below.
BenchRow sample_row() {
  BenchRow row{.id = "zenodo", .attempts = 6, .answered = 3, .results = 27, .contributed = 20, .unique = 12};
  row.shared_with = {{"figshare", 5}, {"datacite", 5}, {"openaire", 2}};
  row.errors = {"timed out", "answered HTTP 503"};
  row.median_ms = 412;
  row.worst_ms = 20001;
  return row;
}

// Errors sit on their own styled line under the row, joined with "; ". A long id is not cut; it
// pushes its row's columns right. A row with no peers leaves the last column empty, and a leader
// is shown with its count out of contributed, here 5 of 20.
TEST(BenchOutput, TextTableWithErrorsFooterAndStyles) {
  const BenchRow quiet{.id = "a-source-with-a-long-name", .attempts = 2, .answered = 2, .results = 4, .contributed = 0};
  const std::string text = bench_text({sample_row(), quiet}, {"air quality", "protein structure"});
  EXPECT_EQ(text,
            "\x1b[1m\x1b[34msource                  answer   median    worst  results  unique  overlaps most with"
            "\x1b[0m\n"
            "zenodo                   3/6     412 ms 20001 ms       27      12  figshare (5 of 20)\n"
            "                       \x1b[33mtimed out; answered HTTP 503\x1b[0m\n"
            "a-source-with-a-long-name   2/2       0 ms     0 ms        4       0  \n"
            "\n"
            "\x1b[90mqueries: air quality | protein structure. unique = merged hits no other source found.\x1b[0m\n");
}

// With no rows the text is only the header, a blank line and the footer. Plain output is empty,
// while the document still carries the queries and the schema.
TEST(BenchOutput, NoRowsGiveHeaderBlankLineAndFooter) {
  const std::string text = bench_text({}, {"q"});
  EXPECT_EQ(std::ranges::count(text, '\n'), 3);
  EXPECT_TRUE(text.ends_with("\n\n\x1b[90mqueries: q. unique = merged hits no other source found.\x1b[0m\n")) << text;
  EXPECT_EQ(bench_plain({}), "");
  EXPECT_EQ(bench_document({}, {"q"}), json::parse(R"({"queries":["q"],"schema":"velkaris-bench/1","sources":[]})"));
}

// Plain lines hold tab-separated fields: id, answered/attempts, median, worst, results, unique and
// leader id. The last field is empty when there is no leader. The document lists every field even
// when it is zero or empty.
TEST(BenchOutput, PlainLinesAndDocument) {
  EXPECT_EQ(bench_plain({sample_row(), BenchRow{.id = "solo", .attempts = 1}}),
            "zenodo\t3/6\t412\t20001\t27\t12\tfigshare\n"
            "solo\t0/1\t0\t0\t0\t0\t\n");
  EXPECT_EQ(bench_document({sample_row(), BenchRow{.id = "solo"}}, {"q1", "q2"}), json::parse(R"({
      "queries": ["q1", "q2"], "schema": "velkaris-bench/1",
      "sources": [
        {"answered": 3, "attempts": 6, "contributed": 20, "errors": ["timed out", "answered HTTP 503"],
         "id": "zenodo", "median_ms": 412, "results": 27,
         "shared_with": {"datacite": 5, "figshare": 5, "openaire": 2}, "unique": 12, "worst_ms": 20001},
        {"answered": 0, "attempts": 0, "contributed": 0, "errors": [], "id": "solo", "median_ms": 0,
         "results": 0, "shared_with": {}, "unique": 0, "worst_ms": 0}]})"));
}

// An empty query list falls back to six built-in queries. The request count is sources times
// queries, for example 6 × 75 = 450, and it clamps to the largest size_t when the product would
// overflow.
TEST(BenchCommand, QueriesStageMessageAndRequestCount) {
  EXPECT_EQ(bench_queries({}), (std::vector<std::string>{"climate temperature", "image classification",
                                                          "unemployment rate", "gene expression cancer",
                                                          "air quality", "population census"}));
  EXPECT_EQ(bench_queries({"air quality", "protein structure"}),
            (std::vector<std::string>{"air quality", "protein structure"}));
  EXPECT_EQ(bench_stage_message(1, 1, 1), "benchmarking 1 sources on 1 queries (1 requests, no cache)");
  EXPECT_EQ(bench_request_count(6, 75), 450u);
  EXPECT_EQ(bench_request_count(6, 0), 0u);
  EXPECT_EQ(bench_request_count(std::numeric_limits<std::size_t>::max() / 2 + 1, 2),
            std::numeric_limits<std::size_t>::max());
}

}  // namespace
}  // namespace vlk
