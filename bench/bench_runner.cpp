// The source runner's own cost: 19 fake sources that each answer after the
// same 200 ms (the reported time is the wall time minus those 200 ms: thread
// start, the channel, the wait and building the outcomes), and a search of
// 76 fake sources that all answer from fresh cached answers (no entry point
// is called; the cost is the cache reads and the threads).
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "cache/store.hpp"
#include "cli/record_fill.hpp"
#include "find/search_command.hpp"
#include "find/answer_key.hpp"
#include "find/runner.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vlk::bench_support::ScratchCache;

// One ANSWER_DELAY is subtracted from each measured wall time. The result is the runner's own cost
// only when the 19 delayed answers overlap rather than run one after another.
constexpr auto ANSWER_DELAY = 200ms;

std::vector<vlk::Dataset> sample_answer() {
  std::vector<vlk::Dataset> records;
  for (int i = 0; i < 10; ++i)
    records.push_back(vlk::Dataset::new_("Sea surface temperature " + std::to_string(i),
                                         "https://data.example.org/sst/" + std::to_string(i)));
  return records;
}

vlk::DatasetsOrError answer_after_delay(const vlk::AdapterCtx&, std::string_view, std::uint64_t) {
  std::this_thread::sleep_for(ANSWER_DELAY);
  return sample_answer();
}

// Counts calls that reach the cached rows' entry point. It is reported as entry_point_calls, and
// any nonzero value means a cached answer was not used.
std::atomic<std::uint64_t> unexpected_calls{0};
vlk::DatasetsOrError should_be_cached(const vlk::AdapterCtx&, std::string_view, std::uint64_t) {
  unexpected_calls.fetch_add(1);
  return sample_answer();
}

// Holds 76 distinct ids. The slow rows take the first 19 and the cached rows take all of them.
constexpr std::array<std::string_view, 76> IDS = {
    "s00", "s01", "s02", "s03", "s04", "s05", "s06", "s07", "s08", "s09", "s10", "s11", "s12", "s13", "s14", "s15",
    "s16", "s17", "s18", "s19", "s20", "s21", "s22", "s23", "s24", "s25", "s26", "s27", "s28", "s29", "s30", "s31",
    "s32", "s33", "s34", "s35", "s36", "s37", "s38", "s39", "s40", "s41", "s42", "s43", "s44", "s45", "s46", "s47",
    "s48", "s49", "s50", "s51", "s52", "s53", "s54", "s55", "s56", "s57", "s58", "s59", "s60", "s61", "s62", "s63",
    "s64", "s65", "s66", "s67", "s68", "s69", "s70", "s71", "s72", "s73", "s74", "s75"};

// Places the search function at variant index 0 of SourceKind and sets KeyNeed::None. Each row
// differs only in its id, its function and whether its answers are cached.
constexpr vlk::SourceSpec fake_row(std::string_view id, vlk::SearchFn fn, bool cache_answers) {
  return vlk::SourceSpec{vlk::SourceKind(std::in_place_index<0>, fn),
                         id,
                         "Fake",
                         "fake",
                         "https://example.org/docs",
                         std::nullopt,
                         std::nullopt,
                         vlk::KeySlot::Huggingface,
                         vlk::KeyNeed::None,
                         cache_answers,
                         vlk::Category::Research};
}

// Expands the index sequence into one fake_row per index, with ids IDS[0] to IDS[N-1]. N must
// therefore not exceed the 76 entries of IDS.
template <std::size_t... I>
constexpr std::array<vlk::SourceSpec, sizeof...(I)> rows_of(vlk::SearchFn fn, bool cache_answers,
                                                            std::index_sequence<I...>) {
  return {fake_row(IDS[I], fn, cache_answers)...};
}

// The slow rows keep no answers, so the disk stays out of their measurement.
constexpr auto SLOW_ROWS = rows_of(&answer_after_delay, false, std::make_index_sequence<19>());
// These rows cache answers, so should_be_cached runs only when the runner misses a cache entry.
constexpr auto CACHED_ROWS = rows_of(&should_be_cached, true, std::make_index_sequence<76>());

class NoNetwork final : public vlk::Transport {
 public:
  // Fails every request with ClientErrorKind::Other, so any network attempt turns into an error
  // and never into traffic.
  std::expected<vlk::Response, vlk::ClientError> perform(const vlk::WireRequest&, const vlk::HeadCheck&) override {
    return std::unexpected(vlk::ClientError{vlk::ClientErrorKind::Other, "no network in the benchmark"});
  }
};

// What a plain `search` asks each source for, read from the command line's
// table with no environment, so the benchmark follows the program's default.
std::uint16_t default_per_source() {
  // Parses `search x` with env set to null, so environment variables cannot change the default.
  // The last level of the parsed line holds the search command's record, and per_source is read
  // from it.
  const std::vector<std::string> words{"search", "x"};
  vlk::ParseOptions options;
  options.env = nullptr;
  const auto line = vlk::parse_command_line(vlk::cli_command(), words, options);
  return vlk::read_record<vlk::SearchArgs>(line->levels.back()).selection.per_source;
}

template <std::size_t N>
std::shared_ptr<const vlk::SearchOptions> options_for(const std::array<vlk::SourceSpec, N>& rows) {
  // The source pointers refer to the constexpr row arrays, which have static storage, so they stay
  // valid for as long as the shared options live.
  auto options = std::make_shared<vlk::SearchOptions>();
  options->query = "sea surface temperature";
  options->per_source = default_per_source();
  for (const auto& row : rows) options->sources.push_back(&row);
  return options;
}

std::shared_ptr<vlk::Context> context_in(const fs::path& cache_dir) {
  // The context has empty credentials, the scratch cache directory, and an agent whose only
  // transport is NoNetwork.
  return std::make_shared<vlk::Context>(vlk::Credentials{}, cache_dir, vlk::Agent(std::make_shared<NoNetwork>()));
}

void BM_RunnerOverhead19Slow(benchmark::State& state) {
  const ScratchCache cache;
  const auto ctx = context_in(cache.path());
  const auto options = options_for(SLOW_ROWS);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto outcomes = vlk::run_source_jobs(ctx, options, false, vlk::ProgressBar(), std::chrono::seconds(20));
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(outcomes);
    // Manual time records wall time minus the delay; for example, a wall time of 203.5 ms is
    // reported as 3.5 ms. Iterations are fixed at 20 because each one lasts at least 200 ms.
    state.SetIterationTime(wall.count() - std::chrono::duration<double>(ANSWER_DELAY).count());
  }
}
BENCHMARK(BM_RunnerOverhead19Slow)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

void BM_RunnerAllCached76(benchmark::State& state) {
  const ScratchCache cache;
  const auto ctx = context_in(cache.path());
  const auto options = options_for(CACHED_ROWS);
  const auto answer = sample_answer();
  // Stores one fresh Queries entry per row under answer_cache_key, using the same query and
  // per_source as the options. This makes the keys equal to the ones the runner looks up, even if
  // the program's default per_source changes.
  for (const auto& row : CACHED_ROWS)
    vlk::cache_put(cache.path(), vlk::CacheNamespace::Queries,
                   vlk::answer_cache_key(row.id, options->query, options->per_source), vlk::unix_now_s(), answer);
  // The counter is a global shared across runs, so it is reset here after the cache is filled and
  // before the timed loop.
  unexpected_calls.store(0);
  for (auto _ : state) {
    auto outcomes = vlk::run_source_jobs(ctx, options, false, vlk::ProgressBar(), std::chrono::seconds(20));
    benchmark::DoNotOptimize(outcomes);
  }
  state.counters["entry_point_calls"] = static_cast<double>(unexpected_calls.load());
}
BENCHMARK(BM_RunnerAllCached76)->Unit(benchmark::kMillisecond);

}  // namespace
