// Throughput of the text normalisers over a generated corpus of titles and
// descriptions in several scripts, with and without markup and entities.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "lib/text.hpp"

namespace {

// The static list is built on first call. It mixes ASCII words, numbers, tokens with punctuation,
// and multi-byte UTF-8 words, so random_text draws from all of them.
const std::vector<std::string>& words() {
  static const std::vector<std::string> list = {
      // Latin
      "ocean", "temperature", "Global", "surface", "daily", "1981-2020", "Sea", "ice", "index", "v2.1", "(NOAA)",
      "Ozone", "monitoring", "station", "data", "and", "of", "the",
      // Cyrillic
      "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5", "\xD0\xBA\xD0\xBB\xD0\xB8\xD0\xBC\xD0\xB0\xD1\x82",
      // CJK
      "\xE6\x95\xB0\xE6\x8D\xAE\xE9\x9B\x86", "\xE6\xB5\xB7\xE6\xB4\x8B\xE6\xB8\xA9\xE5\xBA\xA6",
      // Arabic
      "\xD8\xA8\xD9\x8A\xD8\xA7\xD9\x86\xD8\xA7\xD8\xAA", "\xD8\xA7\xD9\x84\xD9\x85\xD9\x86\xD8\xA7\xD8\xAE",
      // Emoji
      "\xF0\x9F\x8C\x8A", "\xF0\x9F\x93\x8A",
  };
  return list;
}

// Words are joined by one space, or by two when roll < 5 (about 5%). With markup, a second roll r
// picks the form: r 0–5 (6%) wraps a word in bold tags, r 6–9 (4%) gives a named entity, r 10–11
// (2%) a numeric entity, r 12 (1%) a line break with whitespace, and the other 87% a plain word.
// Without markup, every word is plain.
std::string random_text(std::mt19937& rng, std::size_t word_count, bool markup) {
  const auto& list = words();
  std::uniform_int_distribution<std::size_t> pick(0, list.size() - 1);
  std::uniform_int_distribution<int> roll(0, 99);
  std::string text;
  for (std::size_t i = 0; i < word_count; ++i) {
    if (i > 0) text += roll(rng) < 5 ? "  " : " ";
    const int r = roll(rng);
    if (markup && r < 6) {
      text += "<b>" + list[pick(rng)] + "</b>";
    } else if (markup && r < 10) {
      text += "&amp;";
    } else if (markup && r < 12) {
      text += "&#8212;";
    } else if (markup && r < 13) {
      text += "\n<br/>\t";
    } else {
      text += list[pick(rng)];
    }
  }
  return text;
}

struct Corpus {
  std::vector<std::string> plain_titles;   // ASCII, single spaces: the common case
  std::vector<std::string> mixed_titles;   // several scripts, some markup
  std::vector<std::string> descriptions;   // long, with markup and entities
  // Sums the sizes of whichever list is passed in, so the same helper gives the byte count for
  // each of the three lists.
  std::size_t bytes(const std::vector<std::string>& texts) const {
    std::size_t total = 0;
    for (const auto& t : texts) total += t.size();
    return total;
  }
};

const Corpus& corpus() {
  // The corpus is built once with a fixed seed, so every run sees the same texts. It holds 20,000
  // plain titles of 3 to 12 ASCII words, 20,000 mixed titles and 4,000 descriptions of 40 to 300
  // words.
  static const Corpus built = [] {
    Corpus c;
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<std::size_t> title_words(3, 12);
    std::uniform_int_distribution<std::size_t> description_words(40, 300);
    const std::vector<std::string> ascii = {"Global", "Ocean", "Temperature", "Daily", "Surface", "Index", "2020",
                                            "Air", "Quality", "Monitoring", "Network", "Census", "Tract", "Level"};
    std::uniform_int_distribution<std::size_t> pick(0, ascii.size() - 1);
    for (int i = 0; i < 20000; ++i) {
      std::string title;
      const std::size_t n = title_words(rng);
      for (std::size_t w = 0; w < n; ++w) {
        if (w > 0) title += ' ';
        title += ascii[pick(rng)];
      }
      c.plain_titles.push_back(std::move(title));
      // The plain and mixed titles draw from one generator in turn, so changing the order of draws
      // changes every text after that point.
      c.mixed_titles.push_back(random_text(rng, title_words(rng), true));
    }
    for (int i = 0; i < 4000; ++i) c.descriptions.push_back(random_text(rng, description_words(rng), true));
    return c;
  }();
  return built;
}

// Each iteration cleans every text in the list, and bytes and items are scaled by the iteration
// count.
void run_clean(benchmark::State& state, const std::vector<std::string>& texts, std::size_t bytes) {
  for (auto _ : state) {
    for (const auto& text : texts) benchmark::DoNotOptimize(vlk::clean_text(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}

void BM_CleanTextPlainTitles(benchmark::State& state) {
  const auto& c = corpus();
  run_clean(state, c.plain_titles, c.bytes(c.plain_titles));
}
BENCHMARK(BM_CleanTextPlainTitles);

void BM_CleanTextMixedTitles(benchmark::State& state) {
  const auto& c = corpus();
  run_clean(state, c.mixed_titles, c.bytes(c.mixed_titles));
}
BENCHMARK(BM_CleanTextMixedTitles);

void BM_CleanTextDescriptions(benchmark::State& state) {
  const auto& c = corpus();
  run_clean(state, c.descriptions, c.bytes(c.descriptions));
}
BENCHMARK(BM_CleanTextDescriptions);

void BM_TruncateTextDescriptions(benchmark::State& state) {
  const auto& c = corpus();
  for (auto _ : state) {
    // Descriptions run from 40 to 300 words, so the longer ones exceed 320 bytes and the cut is
    // exercised as well as the pass-through.
    for (const auto& text : c.descriptions) benchmark::DoNotOptimize(vlk::truncate_text(text, 320));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes(c.descriptions)));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * c.descriptions.size()));
}
BENCHMARK(BM_TruncateTextDescriptions);

void BM_SanitizeTextMixedTitles(benchmark::State& state) {
  const auto& c = corpus();
  for (auto _ : state) {
    for (const auto& text : c.mixed_titles) benchmark::DoNotOptimize(vlk::sanitize_text(text));
  }
  // Only bytes processed are reported here; unlike the clean and truncate benchmarks, no item
  // count is set.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes(c.mixed_titles)));
}
BENCHMARK(BM_SanitizeTextMixedTitles);

}  // namespace
