#include "find/rank.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string_view>

#include "lib/query_words.hpp"

namespace vlk {

namespace {

constexpr double RRF_K = 60.0;
constexpr std::size_t MAX_PATTERNS = 64;

// Sources also put "N/A", "June 2019" or "5 Mar 2021" in `updated`; compared
// as texts those would outrank every year, so only a text that opens with a
// four-digit year ("2019", "2019-05", "2019-05-01...") counts as a date.
// "20190501" does not: its year cannot be told from the rest.
bool starts_with_year(std::string_view updated) {
  constexpr std::size_t YEAR_DIGITS = 4;
  if (updated.size() < YEAR_DIGITS) return false;
  for (std::size_t i = 0; i < YEAR_DIGITS; ++i)
    if (updated[i] < '0' || updated[i] > '9') return false;
  return updated.size() == YEAR_DIGITS || updated[YEAR_DIGITS] == '-';
}

// The `updated` text the newest order compares; nothing for an undated result.
std::optional<std::string_view> sort_date(const MergedResult& result) {
  const auto& updated = result.dataset.updated;
  if (!updated || !starts_with_year(*updated)) return std::nullopt;
  return std::string_view{*updated};
}

// Maps a double onto a signed integer whose order is the IEEE total order.
std::int64_t total_order_key(double value) {
  auto bits = std::bit_cast<std::int64_t>(value);
  bits ^= static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  return bits;
}

// Bit j set when the normal form of the title, a space and the description
// holds pattern j.
std::uint64_t coverage_mask(const Dataset& dataset, const std::vector<std::string>& patterns, std::size_t counted,
                            std::string& normal) {
  normalize_text(dataset.title, normal);
  if (dataset.description) append_normal_form(*dataset.description, normal);
  std::uint64_t mask = 0;
  for (std::size_t j = 0; j < counted; ++j)
    if (normal.find(patterns[j]) != std::string::npos) mask |= std::uint64_t{1} << j;
  return mask;
}

}  // namespace

bool score_greater(double a, double b) { return total_order_key(a) > total_order_key(b); }

double rrf_score(std::span<const SourceHit> hits) {
  double score = 0.0;
  for (const auto& hit : hits) score += 1.0 / ((static_cast<double>(hit.rank) + RRF_K) + 1.0);
  return score;
}

std::vector<MergedResult> rank_results(std::vector<MergedResult> results) {
  struct Key {
    std::int64_t score;
    std::size_t source_count;
    std::size_t position;
  };
  std::vector<Key> keys;
  keys.reserve(results.size());
  for (std::size_t i = 0; i < results.size(); ++i)
    keys.push_back(Key{total_order_key(results[i].score), results[i].sources.size(), i});
  // The key is total, so the outcome does not depend on the sort's stability.
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.source_count != b.source_count) return a.source_count > b.source_count;
    return a.position < b.position;
  });
  std::vector<MergedResult> ranked;
  ranked.reserve(results.size());
  for (const auto& key : keys) ranked.push_back(std::move(results[key.position]));
  return ranked;
}

std::vector<MergedResult> weight_by_coverage(std::string_view query, std::vector<MergedResult> results) {
  const std::vector<std::string> tokens = query_tokens(query);
  if (tokens.empty()) return results;
  const std::vector<std::string> patterns = word_prefix_patterns(tokens);
  const std::size_t counted = std::min(patterns.size(), MAX_PATTERNS);

  std::vector<std::uint64_t> masks;
  masks.reserve(results.size());
  std::string normal;
  for (const auto& result : results) masks.push_back(coverage_mask(result.dataset, patterns, counted, normal));

  const auto n = static_cast<double>(results.size());
  std::vector<double> idf(counted);
  double total = 0.0;
  for (std::size_t j = 0; j < counted; ++j) {
    const std::uint64_t bit = std::uint64_t{1} << j;
    const auto df = static_cast<double>(std::count_if(masks.begin(), masks.end(), [&](auto m) { return m & bit; }));
    idf[j] = std::log(((n - df) + 0.5) / (df + 0.5) + 1.0);
    total += idf[j];
  }

  std::vector<MergedResult> kept;
  kept.reserve(results.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    const std::uint64_t mask = masks[i];
    if (mask == 0 && results[i].dataset.description.has_value()) continue;
    double matched = 0.0;
    for (std::size_t j = 0; j < counted; ++j)
      if (mask & (std::uint64_t{1} << j)) matched += idf[j];
    results[i].score = results[i].score * (((0.75 * matched) / total) + 0.25);
    kept.push_back(std::move(results[i]));
  }
  return kept;
}

void sort_by_updated(std::vector<MergedResult>& results) {
  // Results are large; order positions first and move each result once.
  std::vector<std::size_t> order(results.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto a_updated = sort_date(results[a]);
    const auto b_updated = sort_date(results[b]);
    if (!a_updated) return false;
    if (!b_updated) return true;
    return *a_updated > *b_updated;
  });
  std::vector<MergedResult> sorted;
  sorted.reserve(results.size());
  for (std::size_t position : order) sorted.push_back(std::move(results[position]));
  results = std::move(sorted);
}

}  // namespace vlk
