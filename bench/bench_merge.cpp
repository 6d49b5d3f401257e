// Merging, weighting and ranking a full search: every source x 100 records,
// with overlaps through shared DOIs, URLs and titles as real answers have.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "find/merge.hpp"
#include "find/rank.hpp"
#include "sources/registry.hpp"

namespace {

// Each benchmark handles SOURCE_REGISTRY.size() * 100 records per iteration, and items processed
// is computed from that product.
constexpr std::size_t RECORDS_PER_SOURCE = 100;

// For rank % 3 == 0 the dataset number is the rank itself, shared by every source; otherwise it is
// source * 100 + rank. For example, source 2 at rank 4 gives 204, while rank 3 gives 3 in every
// source. The same number always yields the same title, URL, publisher and alias, and a DOI when
// it is divisible by 5, so overlapping records match on every key.
vlk::Dataset make_record(std::size_t source, std::size_t rank) {
  // Every third record names a dataset that several sources also return.
  const std::size_t dataset = rank % 3 == 0 ? rank : source * RECORDS_PER_SOURCE + rank;
  vlk::Dataset d;
  d.title = "Sea surface temperature analysis " + std::to_string(dataset) + " (monthly grids)";
  d.url = "https://www.example" + std::to_string(dataset % 17) + ".org/datasets/" + std::to_string(dataset) +
          "/?utm_source=feed&version=2";
  if (dataset % 5 == 0) d.doi = "10.5061/dryad." + std::to_string(dataset);
  d.publisher = "Ocean Observatory " + std::to_string(dataset % 7);
  d.description = "Gridded sea surface temperature from satellite and in situ records, monthly means, " +
                  std::to_string(dataset) + " release, with uncertainty estimates and quality flags.";
  d.updated = "2024-0" + std::to_string(1 + dataset % 9) + "-15";
  d.aliases.push_back("https://mirror.example.net/" + std::to_string(dataset));
  return d;
}

std::vector<vlk::SourceAnswer> make_answers() {
  std::vector<vlk::SourceAnswer> answers;
  for (std::size_t s = 0; s < vlk::SOURCE_REGISTRY.size(); ++s) {
    std::vector<vlk::Dataset> records;
    records.reserve(RECORDS_PER_SOURCE);
    for (std::size_t r = 0; r < RECORDS_PER_SOURCE; ++r) records.push_back(make_record(s, r));
    answers.emplace_back(vlk::SOURCE_REGISTRY[s].id, std::move(records));
  }
  return answers;
}

void BM_MergeAndRank(benchmark::State& state) {
  const std::vector<vlk::SourceAnswer> answers = make_answers();
  for (auto _ : state) {
    // merge_results takes its input by move, so each iteration needs a fresh copy. The copy is
    // made with timing paused, so it is not counted.
    state.PauseTiming();
    std::vector<vlk::SourceAnswer> input = answers;
    state.ResumeTiming();
    auto merged = vlk::merge_results(std::move(input));
    // Weighting by coverage of the query comes first, then ranking, and sort_by_updated then
    // reorders the ranked list in place.
    merged = vlk::rank_results(vlk::weight_by_coverage("sea surface temperature", std::move(merged)));
    vlk::sort_by_updated(merged);
    benchmark::DoNotOptimize(merged.data());
  }
  state.SetItemsProcessed(
      static_cast<std::int64_t>(state.iterations() * vlk::SOURCE_REGISTRY.size() * RECORDS_PER_SOURCE));
}
BENCHMARK(BM_MergeAndRank)->Unit(benchmark::kMillisecond);

void BM_MergeOnly(benchmark::State& state) {
  const std::vector<vlk::SourceAnswer> answers = make_answers();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<vlk::SourceAnswer> input = answers;
    state.ResumeTiming();
    auto merged = vlk::merge_results(std::move(input));
    benchmark::DoNotOptimize(merged.data());
  }
}
BENCHMARK(BM_MergeOnly)->Unit(benchmark::kMillisecond);

void BM_WeightAndRankOnly(benchmark::State& state) {
  // Merging happens once outside the loop. Each iteration copies the merged list with timing
  // paused, so only weighting and ranking are timed.
  const std::vector<vlk::MergedResult> merged = vlk::merge_results(make_answers());
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<vlk::MergedResult> input = merged;
    state.ResumeTiming();
    auto ranked = vlk::rank_results(vlk::weight_by_coverage("sea surface temperature", std::move(input)));
    benchmark::DoNotOptimize(ranked.data());
  }
}
BENCHMARK(BM_WeightAndRankOnly)->Unit(benchmark::kMillisecond);

}  // namespace
