// Searching stored catalogs, as every search that selects catalog sources
// does: one catalog of 100,000 records (about 30 MB) searched for a
// two-word query, straight from its file and, for comparison, read whole
// and then searched; and all 26 catalog sources searched at once, each on a
// thread of its own as the runner does.
//
// Besides time, each benchmark reports `peak_mb`, the most memory the
// process held beyond what it held before (resident-set high-water mark,
// reset before the run), and `file_mb`, the size of the catalog files read.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "cache/store.hpp"
#include "find/catalog/catalog_search.hpp"
#include "find/catalog/catalog_search.hpp"

namespace bench_catalog {

namespace fs = std::filesystem;
using vlk::bench_support::peak_extra_bytes;

constexpr const char* QUERY = "sea temperature";
constexpr std::uint64_t PER_SOURCE = 10;

constexpr std::array<const char*, 24> WORDS = {
    "sea",      "surface",  "temperature", "ocean",   "monthly", "annual",    "gridded",   "satellite",
    "land",     "cover",    "population",  "income",  "trade",   "exports",   "inflation", "rainfall",
    "forest",   "emission", "carbon",      "health",  "school",  "household", "energy",    "water"};

// A record of about 300 bytes in the file: a varied title, a description of
// about 120 characters, an address, a publisher and a date; some with a DOI
// and a licence.
vlk::Dataset catalog_record(std::uint64_t i) {
  std::uint64_t seed = i * 2654435761u + 17;
  auto word = [&seed] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return WORDS[(seed >> 33) % WORDS.size()];
  };
  vlk::Dataset d;
  d.title = std::string(word()) + " " + word() + " " + word() + " indicator " + std::to_string(i);
  std::string description = "Values of ";
  while (description.size() < 100) {
    description += word();
    description += ' ';
  }
  d.description = description + "by country and year.";
  d.url = "https://data.example.org/indicators/" + std::to_string(i);
  d.publisher = "Statistics Office";
  d.updated = "2024-0" + std::to_string(1 + i % 9) + "-15";
  if (i % 4 == 0) d.doi = "10.1234/example." + std::to_string(i);
  if (i % 3 == 0) d.license = "CC-BY-4.0";
  return d;
}

class CatalogCache {
 public:
  const fs::path& path() const { return scratch_.path(); }

  // Writes a catalog of `count` records under `id`; returns its file size.
  std::uint64_t put(const std::string& id, std::uint64_t count) const {
    std::vector<vlk::Dataset> records;
    records.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) records.push_back(catalog_record(i));
    vlk::cache_put(path(), vlk::CacheNamespace::Catalogs, id, vlk::unix_now_s(), records);
    return fs::file_size(*vlk::cache_entry_path(path(), vlk::CacheNamespace::Catalogs, id));
  }

 private:
  vlk::bench_support::ScratchCache scratch_;
};

void report(benchmark::State& state, std::uint64_t file_bytes, std::uint64_t peak_bytes) {
  state.counters["file_mb"] = static_cast<double>(file_bytes) / 1e6;
  state.counters["peak_mb"] = static_cast<double>(peak_bytes) / 1e6;
  state.counters["peak_per_file"] = file_bytes == 0 ? 0.0 : static_cast<double>(peak_bytes) / file_bytes;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_bytes));
}

const CatalogCache& big_catalog(std::uint64_t& file_bytes) {
  static const CatalogCache cache;
  static const std::uint64_t size = cache.put("big", 100'000);
  file_bytes = size;
  return cache;
}

// One catalog of 100,000 records searched from its file, as a search does.
void BM_SearchOneLargeCatalog(benchmark::State& state) {
  std::uint64_t file_bytes = 0;
  const CatalogCache& cache = big_catalog(file_bytes);
  auto search = [&] {
    auto hits = vlk::search_cached_catalog(cache.path(), "big", vlk::CATALOG_TTL_S, QUERY, PER_SOURCE);
    if (!hits || hits->hits.size() != PER_SOURCE) state.SkipWithError("the catalog gave no hits");
    benchmark::DoNotOptimize(hits);
  };
  const std::uint64_t peak = peak_extra_bytes(search);
  for (auto _ : state) search();
  report(state, file_bytes, peak);
}
BENCHMARK(BM_SearchOneLargeCatalog)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same catalog read whole into a list, then searched.
void BM_ReadWholeThenSearchOneLargeCatalog(benchmark::State& state) {
  std::uint64_t file_bytes = 0;
  const CatalogCache& cache = big_catalog(file_bytes);
  auto search = [&] {
    auto read = vlk::cache_read_datasets(cache.path(), vlk::CacheNamespace::Catalogs, "big", vlk::CATALOG_TTL_S);
    if (!read) {
      state.SkipWithError("the catalog did not read");
      return;
    }
    auto hits = vlk::search_catalog(read->datasets, QUERY, PER_SOURCE);
    benchmark::DoNotOptimize(hits);
  };
  const std::uint64_t peak = peak_extra_bytes(search);
  for (auto _ : state) search();
  report(state, file_bytes, peak);
}
BENCHMARK(BM_ReadWholeThenSearchOneLargeCatalog)->Unit(benchmark::kMillisecond)->UseRealTime();

// Record counts of the 26 catalog sources, roughly as their services list
// them: a few large indicator and dataset lists, many short ones.
constexpr std::array<std::uint64_t, 26> CATALOG_SIZES = {
    30'000, 10'000, 10'000, 10'000, 5'000, 5'000, 3'000, 2'000, 2'000, 1'500, 1'500, 1'000, 1'000,
    1'000,  800,    600,    500,    400,   300,   300,   200,   150,   130,   120,   100,   60};

// All 26 catalogs searched at once, one thread each.
void BM_SearchAll26CatalogsAtOnce(benchmark::State& state) {
  static const CatalogCache cache;
  static const std::uint64_t file_bytes = [] {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < CATALOG_SIZES.size(); ++i) total += cache.put("c" + std::to_string(i), CATALOG_SIZES[i]);
    return total;
  }();
  auto search_all = [&] {
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < CATALOG_SIZES.size(); ++i) {
      threads.emplace_back([i] {
        auto hits = vlk::search_cached_catalog(cache.path(), "c" + std::to_string(i), vlk::CATALOG_TTL_S, QUERY,
                                               PER_SOURCE);
        benchmark::DoNotOptimize(hits);
      });
    }
    for (std::thread& thread : threads) thread.join();
  };
  const std::uint64_t peak = peak_extra_bytes(search_all);
  for (auto _ : state) search_all();
  report(state, file_bytes, peak);
}
BENCHMARK(BM_SearchAll26CatalogsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bench_catalog
