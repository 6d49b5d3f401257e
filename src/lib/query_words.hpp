// What a word is when a query is matched.
//
// The search normal form of a text is its lower-cased words (maximal runs of
// Alphabetic or Nd/Nl/No characters), each preceded by exactly one space, so
// that " " + token found in a normal form marks a word beginning with the
// token. Query tokens are the normalised query words without stopwords (all
// words when only stopwords remain). All functions are pure.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace vlk
