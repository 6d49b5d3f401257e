// The cache store on a real file system: writing an answer of 100 records and
// a 10,000-record catalog through the atomic write (flush to disk included),
// reading them back with the freshness check, the envelope text alone, and a
// warming claim with its release.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cache/eviction.hpp"
#include "bench_support.hpp"
#include "cache/entry_stream.hpp"
#include "cache/store.hpp"

namespace {

using vlk::bench_support::ScratchCache;

// Builds `count` records whose fields change with the index. The publisher cycles through 97
// values, every third record (i = 0, 3, 6, …) gets a DOI, and every fifth gets an alias.
// size_bytes grows as i * 1234567, so record 9999 carries about 1.2e10.
std::vector<vlk::Dataset> sample_records(std::size_t count) {
  std::vector<vlk::Dataset> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    vlk::Dataset d;
    d.title = "Sea surface temperature, daily, 0.25\xC2\xB0 grid " + std::to_string(i);
    d.url = "https://data.example.org/dataset/" + std::to_string(i);
    // The description is 280 'd' characters followed by quotes and multi-byte text, so serialising
    // each record has to escape quotes and carry non-ASCII bytes.
    d.description = std::string(280, 'd') + " \"quoted\" \xE6\xB5\xB7\xE6\xB4\x8B";
    d.publisher = "Agency " + std::to_string(i % 97);
    if (i % 3 == 0) d.doi = "10.5281/zenodo." + std::to_string(i);
    d.license = "CC-BY-4.0";
    d.updated = "2024-03-1" + std::to_string(i % 10);
    d.size_bytes = i * 1234567;
    d.popularity = i % 1000;
    if (i % 5 == 0) d.aliases = {"https://mirror.example.org/" + std::to_string(i)};
    records.push_back(std::move(d));
  }
  return records;
}

void BM_CachePut(benchmark::State& state) {
  const auto records = sample_records(static_cast<std::size_t>(state.range(0)));
  const ScratchCache cache;
  // The serialised size is measured once, before timing starts, so the timed loop holds only the
  // puts. The same size is used to turn iterations into bytes processed.
  const std::size_t bytes = vlk::datasets_entry_json(1, records).size();
  // Every iteration writes to the same key "bench" in the Catalogs namespace, stamped with the
  // current time.
  for (auto _ : state) vlk::cache_put(cache.path(), vlk::CacheNamespace::Catalogs, "bench", vlk::unix_now_s(), records);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}
BENCHMARK(BM_CachePut)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_CacheReadDatasets(benchmark::State& state) {
  const auto records = sample_records(static_cast<std::size_t>(state.range(0)));
  const ScratchCache cache;
  // The entry is written once with the current time, so the reads below check freshness against
  // CATALOG_TTL_S on a recently stamped entry.
  vlk::cache_put(cache.path(), vlk::CacheNamespace::Catalogs, "bench", vlk::unix_now_s(), records);
  const std::size_t bytes = vlk::datasets_entry_json(1, records).size();
  for (auto _ : state) {
    auto read = vlk::cache_read_datasets(cache.path(), vlk::CacheNamespace::Catalogs, "bench", vlk::CATALOG_TTL_S);
    // A missing read, or one with fewer records than were written, stops the run with an error
    // instead of timing a fast miss.
    if (!read || read->datasets.size() != records.size()) state.SkipWithError("cache entry did not read back");
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}
BENCHMARK(BM_CacheReadDatasets)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The envelope text alone, without the file system.
void BM_EnvelopeRoundTrip(benchmark::State& state) {
  // Nothing here touches the disk. Each iteration serialises the records to a string and streams
  // them back one by one through the callback.
  const auto records = sample_records(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = vlk::datasets_entry_json(1, records);
    std::vector<vlk::Dataset> back;
    const auto head = vlk::stream_datasets_entry(
        text, [&back](std::size_t, std::uint64_t, vlk::Dataset&& record) { back.push_back(std::move(record)); },
        vlk::EntryStreamOptions{.max_parts = 1});
    benchmark::DoNotOptimize(head);
    benchmark::DoNotOptimize(back);
    // The records never change, so every iteration produces text of the same length, and keeping
    // the last length is enough for the byte count.
    bytes = text.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}
BENCHMARK(BM_EnvelopeRoundTrip)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_MarkAndClearWarming(benchmark::State& state) {
  const ScratchCache cache;
  for (auto _ : state) {
    // Each claim is released before the next one is asked for, so a refused claim stops the run
    // with an error.
    if (!vlk::mark_warming(cache.path(), "bench")) state.SkipWithError("claim refused");
    vlk::clear_warming(cache.path(), "bench");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_MarkAndClearWarming);

// Listing and sorting a full cache of 2000 small files that is within budget.
void BM_EvictWithinBudget(benchmark::State& state) {
  const ScratchCache cache;
  // Writes 2000 entries with empty record lists and timestamp 1, under keys "k0" to "k1999". Odd i
  // goes to Queries and even i to Catalogs, so each namespace gets 1000 files.
  for (int i = 0; i < 2000; ++i)
    vlk::cache_put(cache.path(), i % 2 ? vlk::CacheNamespace::Queries : vlk::CacheNamespace::Catalogs,
                   "k" + std::to_string(i), 1, {});
  // The same set of files is passed to evict_cache on every iteration, and each pass is counted as
  // 2000 items.
  for (auto _ : state) vlk::evict_cache(cache.path());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2000));
}
BENCHMARK(BM_EvictWithinBudget)->Unit(benchmark::kMillisecond);

}  // namespace
