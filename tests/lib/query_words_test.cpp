/*
 * Tests the query word helpers. normalize_text lower-cases text and replaces each run of
 * characters that are neither letters nor digits with one space before every word, so words can be
 * found by a leading space. query_tokens gives the lower-cased words of a query.
 * word_prefix_patterns puts a space before each token, so a pattern found in normalized text marks
 * the start of a word.
 */
#include "lib/query_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlk {
namespace {

std::string normal(std::string_view text) {
  // out starts with leftover text, so the table also shows that normalize_text replaces the buffer
  // instead of appending to it.
  std::string out = "left over";
  normalize_text(text, out);
  return out;
}

TEST(NormalizeText, Table) {
  // Each word is preceded by a space and there is no trailing space, so text made only of
  // separators gives "". Lower-casing handles non-ASCII letters, including the final sigma, and
  // digits of other kinds count as part of a word.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"Sea-Surface Temperature (SST), 2020!", " sea surface temperature sst 2020"},
      {"___--__", ""},
      {"", ""},
      {"  ", ""},
      {"Hauptstraße 5", " hauptstraße 5"},
      {"ÉCOLE Élève", " école élève"},
      {"ΟΔΟΣ", " οδος"},           // final sigma U+03C2 at the end of the word
      {"ΣΟΦΟΣ ΣΟΦΟΣ", " σοφος σοφος"},  // capital sigma: initial σ, final ς
      {"H₂O levels", " h₂o levels"},  // subscript two is No
      {"Ⅻ-chapters", " ⅻ chapters"},  // Roman numeral twelve is Nl, lower-cased
      {"a\tb\nc", " a b c"},
      {"x\xff" "y", " x y"},        // an ill-formed byte separates words
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(normal(text), expected) << text;
}

TEST(QueryTokens, Table) {
  const std::vector<std::pair<std::string_view, std::vector<std::string>>> cases = {
      {"the data of a dataset", {"the", "data", "of", "a", "dataset"}},
      {"The DATA", {"the", "data"}},
      {"climate data for Europe", {"climate", "europe"}},
      {"ice ice", {"ice", "ice"}},
      {"!!! ... ---", {}},
      {"", {}},
      {"Sea-ice 2020", {"sea", "ice", "2020"}},
  };
  for (const auto& [query, expected] : cases) EXPECT_EQ(query_tokens(query), expected) << query;
  EXPECT_EQ(word_prefix_patterns({"sea", "ice"}), (std::vector<std::string>{" sea", " ice"}));
}

// "Iceland" matches because only the start of a word is fixed. "Price" does not, because its "ice"
// does not follow a space.
TEST(QueryTokens, PatternsMarkWordStarts) {
  const std::string pattern = word_prefix_patterns(query_tokens("ice")).at(0);
  EXPECT_NE(normal("Ice sheet").find(pattern), std::string::npos);
  EXPECT_NE(normal("Iceland").find(pattern), std::string::npos);
  EXPECT_EQ(normal("Price").find(pattern), std::string::npos);
}

}  // namespace
}  // namespace vlk
