// What a word is when a query is matched, and the local search over a
// downloaded catalog.
//
// The search normal form of a text is its lower-cased words (maximal runs of
// Alphabetic or Nd/Nl/No characters), each preceded by exactly one space, so
// that " " + token found in a normal form marks a word beginning with the
// token. Query tokens are the normalised query words without stopwords (all
// words when only stopwords remain). The catalog search requires every token
// to begin a word of the title or the description, scores 3 per token in the
// title, 1 per token only in the description and 10 when the title holds the
// tokens' phrase, and orders hits by score, then shorter title, then catalog
// position. All functions are pure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/dataset.hpp"

namespace vlk {

inline constexpr std::array<std::string_view, 12> STOPWORDS = {"a",   "an",  "of",  "in",   "on",   "to",
                                                                "and", "the", "for", "with", "data", "dataset"};

// Clears `out` and writes the search normal form of `text` into it.
void normalize_text(std::string_view text, std::string& out);

// Appends the normal form of `text` to `out`. Because every word starts with
// its own space, the normal form of "a b" equals that of "a" followed by
// that of "b".
void append_normal_form(std::string_view text, std::string& out);

// The content words of a query, in query order, duplicates kept.
std::vector<std::string> query_tokens(std::string_view query);

// " " + token for every token, same order.
std::vector<std::string> word_prefix_patterns(const std::vector<std::string>& tokens);

// The query's phrase: its tokens joined by one space.
std::string query_phrase(const std::vector<std::string>& tokens);

// One catalog record that matched.
struct ScoredHit {
  const Dataset* record;
  std::uint32_t score;  // saturating
  std::uint64_t index;  // position in the catalog list
};

// Score descending, then title byte length ascending, then index ascending.
bool hit_before(const ScoredHit& a, const ScoredHit& b);

// The hits of `records`, in catalog order, for the given patterns and phrase
// (the tokens joined with single spaces). No pattern means no hit.
std::vector<ScoredHit> score_catalog_records(std::span<const Dataset> records, const std::vector<std::string>& patterns,
                                             std::string_view phrase);

// At most `per_source` copies of the best records for `query`, best first.
std::vector<Dataset> search_catalog(std::span<const Dataset> records, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
