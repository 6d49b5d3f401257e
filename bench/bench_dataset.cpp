// Reading a large source answer (about 20 MB of JSON) into Dataset records the
// way adapters do: parse, read fields by pointer, build, finish. Also the cache
// round trip of such a list: writing the object form and reading it back.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "cache/entry.hpp"
#include "cache/entry_stream.hpp"
#include "lib/dataset.hpp"
#include "lib/json_parse.hpp"
#include "lib/json_read.hpp"
#include "lib/text.hpp"

namespace bench_dataset {

// The generator is seeded with 7, so every run builds the same text. Items are appended until the
// text reaches TARGET_BYTES, so the last item can take it slightly past 20 MB before the closing
// brackets are added.
std::string generated_answer() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> roll(0, 99);
  std::uniform_int_distribution<std::uint64_t> count(0, 5000000);
  const char* scripts[] = {"Ocean temperature &amp; salinity", "<b>Air</b> quality index",
                           "\xE6\xB5\xB7\xE6\xB4\x8B\xE6\xB8\xA9\xE5\xBA\xA6 \xE6\x95\xB0\xE6\x8D\xAE",
                           "\xD0\xBA\xD0\xBB\xD0\xB8\xD0\xBC\xD0\xB0\xD1\x82 \xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5",
                           "\xD8\xA8\xD9\x8A\xD8\xA7\xD9\x86\xD8\xA7\xD8\xAA \xF0\x9F\x8C\x8A"};
  // The "count" field in the head stays 0. map_answer never reads it and walks /result/results
  // instead.
  std::string text = "{\"success\":true,\"result\":{\"count\":0,\"results\":[";
  constexpr std::size_t TARGET_BYTES = 20 * 1000 * 1000;
  for (int i = 0; text.size() < TARGET_BYTES; ++i) {
    if (i > 0) text += ',';
    nlohmann::json item = {
        {"id", "ds-" + std::to_string(i)},
        {"title", std::string(scripts[i % 5]) + " " + std::to_string(i)},
        {"notes", std::string(400 + roll(rng) * 4, 'x') + " <p>Details &mdash; " + scripts[(i + 1) % 5] + "</p>"},
        {"url", "https://data.example.org/dataset/" + std::to_string(i)},
        {"organization", {{"title", "Agency " + std::to_string(i % 97)}}},
        {"metadata_modified", "2023-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + "T10:00:00.000Z"},
        {"license_title", "CC-BY-4.0"},
        {"num_downloads", roll(rng) < 50 ? nlohmann::json(count(rng)) : nlohmann::json(std::to_string(count(rng)))},
        {"size", static_cast<double>(count(rng)) * 1.5},
        {"extras", nlohmann::json::array({{{"key", "doi"}, {"value", "https://doi.org/10.5281/ZENODO." + std::to_string(i)}}})},
        {"tags", nlohmann::json::array({"a", "b", "c"})},
    };
    text += item.dump();
  }
  text += "]}}";
  return text;
}

// The function-local static builds the text on first use only. Generation therefore stays out of
// every timed loop, and all three benchmarks share one copy.
const std::string& answer() {
  static const std::string text = generated_answer();
  return text;
}

// Reads items the way an adapter does and returns an empty list when /result/results is absent or
// is not an array. Title and URL default to empty strings. Only records that Dataset::finish
// returns are kept, so the result can be shorter than the item list.
std::vector<vlk::Dataset> map_answer(const nlohmann::json& doc) {
  std::vector<vlk::Dataset> records;
  const nlohmann::json* results = vlk::json_find(doc, "/result/results");
  if (results == nullptr || !results->is_array()) return records;
  records.reserve(results->size());
  for (const auto& item : *results) {
    auto record = vlk::Dataset::new_(vlk::json_str(item, "/title").value_or(""), vlk::json_str(item, "/url").value_or(""))
                      .with_description(vlk::json_str(item, "/notes"));
    record.publisher = vlk::json_str(item, "/organization/title");
    record.updated = vlk::normalize_date(vlk::json_str(item, "/metadata_modified"));
    record.license = vlk::json_str(item, "/license_title");
    record.popularity = vlk::json_u64(item, "/num_downloads");
    record.size_bytes = vlk::json_u64(item, "/size");
    // Only extras entry 0 is consulted, and an item without it keeps no DOI.
    if (const auto doi = vlk::json_str(item, "/extras/0/value")) record.doi = vlk::normalize_doi(*doi);
    if (auto finished = vlk::Dataset::finish(std::move(record))) records.push_back(std::move(*finished));
  }
  return records;
}

void BM_ParseAnswer(benchmark::State& state) {
  const std::string& text = answer();
  for (auto _ : state) {
    // Times the parse alone. DoNotOptimize keeps the parsed document from being discarded.
    auto doc = vlk::parse_json(text);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAnswer)->Unit(benchmark::kMillisecond);

void BM_ReadAnswerIntoDatasets(benchmark::State& state) {
  const std::string& text = answer();
  std::size_t kept = 0;
  for (auto _ : state) {
    auto doc = vlk::parse_json(text);
    if (!doc) state.SkipWithError("answer did not parse");
    auto records = map_answer(*doc);
    // The last iteration's kept count is reported as the "records" counter, which shows how many
    // items survived finish.
    kept = records.size();
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["records"] = static_cast<double>(kept);
}
BENCHMARK(BM_ReadAnswerIntoDatasets)->Unit(benchmark::kMillisecond);

void BM_DatasetListRoundTrip(benchmark::State& state) {
  // Parsing and mapping happen once, outside the loop, so only serialisation and streaming back
  // are timed.
  const auto doc = vlk::parse_json(answer());
  const auto records = map_answer(*doc);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = vlk::datasets_entry_json(1, records);
    bytes = out.size();
    std::vector<vlk::Dataset> back;
    // The vector is reserved to the known count, so push_back in the callback does not reallocate
    // while streaming.
    back.reserve(records.size());
    const auto head = vlk::stream_datasets_entry(
        out, [&back](std::size_t, std::uint64_t, vlk::Dataset&& record) { back.push_back(std::move(record)); },
        vlk::EntryStreamOptions{.max_parts = 1});
    benchmark::DoNotOptimize(head);
    benchmark::DoNotOptimize(back);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_DatasetListRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace bench_dataset
