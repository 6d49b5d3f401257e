/*
 * Runs the bench command. It loads the context, picks the sources, and for each query runs every
 * source's job through the search runner. Each outcome is fed into a BenchTally, followed by the
 * merged results of that query. The progress bar is sized only from requests that can actually
 * run, meaning all sources minus those missing a key. After all queries, the cache is evicted, the
 * latencies are summarised, the rows are sorted and the report is printed in the format the
 * settings choose.
 */
#include "bench_cmd/bench_command.hpp"

#include <limits>
#include <memory>

#include <fmt/format.h>

#include "bench_cmd/bench_output.hpp"
#include "bench_cmd/bench_tally.hpp"
#include "cache/eviction.hpp"
#include "find/merge.hpp"
#include "find/runner.hpp"
#include "find/search_command.hpp"
#include "net/context.hpp"
#include "output/color.hpp"
#include "output/json_print.hpp"
#include "output/progress.hpp"
#include "output/status.hpp"

namespace vlk {
namespace {

std::vector<std::string> row_ids(const std::vector<const SourceSpec*>& rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  // Ids keep their source order, which becomes the tally's row order; sort_rows preserves that
  // order among equal rows.
  for (const SourceSpec* row : rows) ids.emplace_back(row->id);
  return ids;
}

// One query over every chosen source, tallied and merged.
void bench_query(BenchTally& tally, const std::shared_ptr<Context>& ctx, const std::string& query,
                 const std::vector<const SourceSpec*>& sources, const Selection& selection, const ProgressBar& bar) {
  // A fresh options object is built for each query, so nothing set for one query carries into the
  // next.
  auto options = std::make_shared<SearchOptions>();
  options->query = query;
  options->sources = sources;
  options->per_source = selection.per_source;
  options->ask_resting = true;
  std::vector<SourceOutcome> outcomes = run_source_jobs(ctx, options, true, bar, std::nullopt);

  std::vector<SourceAnswer> answers;
  answers.reserve(outcomes.size());
  for (SourceOutcome& outcome : outcomes) {
    // An outcome whose id has no row still joins the merge, and tally_merged then ignores it.
    if (BenchRow* row = tally.find(outcome.spec->id)) tally_outcome(*row, outcome);
    // Each outcome is tallied before this line because its datasets are moved out here.
    answers.emplace_back(outcome.spec->id, std::move(outcome.datasets));
  }
  tally.tally_merged(merge_results(std::move(answers)));
}

Status print_report(const RunSettings& settings, const std::vector<BenchRow>& rows,
                    const std::vector<std::string>& queries) {
  // --json wins over --plain, which wins over the styled text table.
  if (settings.json) return print_json(settings.color, bench_document(rows, queries));
  const ColorWriter writer = color_writer(StdStream::Stdout, settings.color);
  if (settings.plain) return writer.write(bench_plain(rows));
  return writer.write(bench_text(rows, queries));
}

}  // namespace

std::vector<std::string> bench_queries(const std::vector<std::string>& given) {
  // Given queries are returned as they are; only an empty list falls back to the defaults.
  if (!given.empty()) return given;
  return {DEFAULT_BENCH_QUERIES.begin(), DEFAULT_BENCH_QUERIES.end()};
}

std::string bench_stage_message(std::size_t sources, std::size_t queries, std::size_t requests) {
  return fmt::format("benchmarking {} sources on {} queries ({} requests, no cache)", sources, queries, requests);
}

std::size_t bench_request_count(std::size_t queries, std::size_t runnable) {
  // Checks before multiplying, so a product that would overflow saturates at the maximum instead
  // of wrapping. For example, runnable 4 with queries above max / 4 gives max.
  if (runnable != 0 && queries > std::numeric_limits<std::size_t>::max() / runnable)
    return std::numeric_limits<std::size_t>::max();
  return queries * runnable;
}

Status run_bench(const std::vector<std::string>& queries, const Selection& selection, const RunSettings& settings) {
  auto loaded = load_context();
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const std::shared_ptr<Context> ctx = std::move(*loaded);

  const std::vector<const SourceSpec*> sources = select_sources(selection);
  const std::vector<std::string> asked = bench_queries(queries);
  BenchTally tally(row_ids(sources));
  // Sources missing a key are still tallied but never requested, so they do not count toward the
  // bar total. Example: 10 sources, 2 of them missing keys, and 6 queries give 48 requests.
  const std::size_t runnable = sources.size() - count_missing_keys(sources, ctx->credentials);
  const std::size_t requests = bench_request_count(asked.size(), runnable);
  status_stage(bench_stage_message(sources.size(), asked.size(), requests));

  const ProgressBar bar = new_progress_bar(requests, "requests");
  for (const std::string& query : asked) bench_query(tally, ctx, query, sources, selection, bar);
  bar.finish_and_clear();
  // Eviction runs only after every query has finished and the bar is cleared.
  evict_cache(ctx->cache_dir);

  // take_rows needs an rvalue, so the tally is moved here and must not be used afterwards.
  std::vector<BenchRow> rows = std::move(tally).take_rows();
  // Medians must be filled before sort_rows runs, because it orders rows by median_ms.
  for (BenchRow& row : rows) source_stats(row);
  sort_rows(rows);
  return print_report(settings, rows, asked);
}

}  // namespace vlk
