// The largest listing download: the World Bank's 40,000 indicators in one
// JSON answer (about 32 MB, entries shaped like the API's), handed over by a
// transport that answers from memory, mapped and stored as the catalog the
// way `cache warm` does; then that stored catalog searched for a two-word
// query, as every search that selects the source does.
//
// Besides time, the download reports `answer_mb`, `peak_mb` (the most memory
// the process held beyond what it held before, the canned answer excluded)
// and `peak_per_answer`; the search reports `file_mb` and `peak_mb`.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "bench_support.hpp"
#include "cache/namespace.hpp"
#include "cache/store.hpp"
#include "find/catalog/catalog_download.hpp"
#include "find/catalog/catalog_search.hpp"
#include "lib/json_parse.hpp"
#include "net/agent.hpp"
#include "sources/registry.hpp"

namespace bench_worldbank {

namespace fs = std::filesystem;
using vlk::bench_support::peak_extra_bytes;
using vlk::bench_support::ScratchCache;

constexpr std::uint64_t INDICATORS = 40'000;
constexpr const char* QUERY = "gdp growth";
constexpr std::uint64_t PER_SOURCE = 10;

constexpr std::array<const char*, 24> WORDS = {
    "gdp",     "growth",   "population", "female",  "male",      "rural",    "urban",   "exports",
    "imports", "debt",     "external",   "primary", "secondary", "school",   "energy",  "emissions",
    "forest",  "land",     "water",      "health",  "mortality", "labor",    "income",  "poverty"};

constexpr std::array<const char*, 6> SOURCES = {
    R"({"id":"2","value":"World Development Indicators"})", R"({"id":"2","value":"World Development Indicators"})",
    R"({"id":"2","value":"World Development Indicators"})", R"({"id":"11","value":"Africa Development Indicators"})",
    R"({"id":"57","value":"WDI Database Archives"})",       R"({"id":"37","value":"LAC Equity Lab"})"};

class Words {
 public:
  explicit Words(std::uint64_t seed) : seed_(seed * 2654435761u + 17) {}
  const char* next() {
    seed_ = seed_ * 6364136223846793005u + 1442695040888963407u;
    return WORDS[(seed_ >> 33) % WORDS.size()];
  }
  std::uint64_t below(std::uint64_t bound) {
    seed_ = seed_ * 6364136223846793005u + 1442695040888963407u;
    return (seed_ >> 33) % bound;
  }

 private:
  std::uint64_t seed_;
};

// One indicator as the API writes it; its source note runs from nothing to
// about 1,200 characters, some 450 on average.
void append_indicator(std::string& out, std::uint64_t i) {
  Words words(i);
  std::string name = fmt::format("{} {} {} ({} %)", words.next(), words.next(), words.next(), words.next());
  std::string note;
  const std::uint64_t note_chars = words.below(5) == 0 ? 0 : words.below(1100) + 40;
  while (note.size() < note_chars) {
    note += words.next();
    note += note.size() % 9 == 0 ? ". " : " ";
  }
  fmt::format_to(std::back_inserter(out),
                 R"({{"id":"IND.{}.{}.ZS","name":"{}","unit":"","source":{},"sourceNote":"{}",)"
                 R"("sourceOrganization":"World Bank staff estimates based on national accounts data files.",)"
                 R"("topics":[{{"id":"3","value":"Economy & Growth"}},{{"id":"19","value":"Climate Change"}}]}})",
                 words.next(), i, name, SOURCES[i % SOURCES.size()], note);
}

std::string worldbank_answer() {
  std::string out = fmt::format(
      R"([{{"page":1,"pages":1,"per_page":"40000","total":{},"sourceid":null,"lastupdated":"2025-01-28"}},[)",
      INDICATORS);
  for (std::uint64_t i = 0; i < INDICATORS; ++i) {
    if (i > 0) out += ',';
    append_indicator(out, i);
  }
  out += "]]";
  return out;
}

const std::string& answer() {
  static const std::string text = worldbank_answer();
  return text;
}

// Answers every request with the canned body, copied as a transport that
// reads it from the wire would hold it.
class CannedTransport final : public vlk::Transport {
 public:
  explicit CannedTransport(const std::string& body) : body_(body) {}
  std::expected<vlk::Response, vlk::ClientError> perform(const vlk::WireRequest&,
                                                         const vlk::HeadCheck& head_check) override {
    vlk::Response response;
    response.head.status = 200;
    response.head.headers = {{"Content-Type", "application/json"}};
    if (head_check(response.head)) response.body = body_;
    return response;
  }

 private:
  const std::string& body_;
};

struct Download {
  ScratchCache cache;
  vlk::Credentials credentials;
  vlk::Agent agent{std::make_shared<CannedTransport>(answer())};
  std::atomic<bool> stop{false};

  vlk::WarmOutcome run() const {
    const vlk::AdapterCtx ctx{agent, credentials, cache.path(), stop, false};
    return vlk::warm_catalog_job(*vlk::find_source("worldbank"), ctx, vlk::ProgressBar());
  }
};

void BM_WorldbankListingDownloadAndStore(benchmark::State& state) {
  const std::uint64_t answer_bytes = answer().size();
  const Download download;
  std::uint64_t stored = 0;
  auto run = [&] {
    auto outcome = download.run();
    if (!outcome) state.SkipWithError(outcome.error().text.c_str());
    stored = outcome.value_or(0);
  };
  const std::uint64_t peak = peak_extra_bytes(run);
  for (auto _ : state) run();
  state.counters["records"] = static_cast<double>(stored);
  state.counters["answer_mb"] = static_cast<double>(answer_bytes) / 1e6;
  state.counters["peak_mb"] = static_cast<double>(peak) / 1e6;
  state.counters["peak_per_answer"] = static_cast<double>(peak) / static_cast<double>(answer_bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer_bytes));
}
BENCHMARK(BM_WorldbankListingDownloadAndStore)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parse alone, for comparison with the whole download: the document
// tree of the answer.
void BM_WorldbankAnswerParse(benchmark::State& state) {
  const std::uint64_t answer_bytes = answer().size();
  auto parse = [&] {
    auto parsed = vlk::parse_json(answer());
    benchmark::DoNotOptimize(parsed);
  };
  const std::uint64_t peak = peak_extra_bytes(parse);
  for (auto _ : state) parse();
  state.counters["peak_mb"] = static_cast<double>(peak) / 1e6;
  state.counters["peak_per_answer"] = static_cast<double>(peak) / static_cast<double>(answer_bytes);
}
BENCHMARK(BM_WorldbankAnswerParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WorldbankCatalogSearch(benchmark::State& state) {
  static const Download download;
  static const bool stored = download.run().has_value();
  if (!stored) {
    state.SkipWithError("the listing was not stored");
    return;
  }
  const auto path = vlk::cache_entry_path(download.cache.path(), vlk::CacheNamespace::Catalogs, "worldbank");
  const std::uint64_t file_bytes = fs::file_size(*path);
  auto search = [&] {
    auto hits = vlk::search_cached_catalog(download.cache.path(), "worldbank", vlk::CATALOG_TTL_S, QUERY, PER_SOURCE);
    if (!hits || hits->hits.size() != PER_SOURCE) state.SkipWithError("the catalog gave no hits");
    benchmark::DoNotOptimize(hits);
  };
  const std::uint64_t peak = peak_extra_bytes(search);
  for (auto _ : state) search();
  state.counters["file_mb"] = static_cast<double>(file_bytes) / 1e6;
  state.counters["peak_mb"] = static_cast<double>(peak) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_bytes));
}
BENCHMARK(BM_WorldbankCatalogSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bench_worldbank
