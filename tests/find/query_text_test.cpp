/*
 * Checks text normalization, query tokenization and the word-prefix patterns built from tokens,
 * then scoring and searching catalog records with them. normalize_text writes each word after one
 * space, so a pattern made of a space and a token can match only at a word start.
 * score_catalog_records takes those patterns plus the tokens joined into a phrase.
 */
#include "find/query_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlk {
namespace {

// Filling out beforehand shows that normalize_text replaces the buffer instead of appending to it.
std::string normal(std::string_view text) {
  std::string out = "left over";
  normalize_text(text, out);
  return out;
}

Dataset record(std::string title, std::optional<std::string> description = std::nullopt) {
  Dataset d;
  d.title = std::move(title);
  d.url = "https://example.org/" + std::to_string(d.title.size());
  d.description = std::move(description);
  return d;
}

// Letters, digits and number characters such as the subscript two and the Roman numeral count as
// word characters. Underscores, hyphens, control characters and ill-formed bytes separate words.
// Case folding covers non-ASCII letters, and ß stays as it is. Text without word characters gives
// an empty string, not a lone space.
TEST(NormalizeText, Table) {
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

// The first two rows keep every word, while "data" and "for" drop out of the third. Repeated
// tokens stay, and hyphens split tokens.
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

// "Iceland" matches because the pattern fixes only the start of a word; "Price" contains "ice" but
// not at a word start.
TEST(QueryTokens, PatternsMarkWordStarts) {
  const std::string pattern = word_prefix_patterns(query_tokens("ice")).at(0);
  EXPECT_NE(normal("Ice sheet").find(pattern), std::string::npos);
  EXPECT_NE(normal("Iceland").find(pattern), std::string::npos);
  EXPECT_EQ(normal("Price").find(pattern), std::string::npos);
}

struct ScoreCase {
  const char* query;
  Dataset record;
  std::optional<std::uint32_t> score;  // nothing: not a hit
};

// The phrase is the tokens joined by single spaces. The last two rows show it: "temperature of the
// sea" scores 6, two token hits and no phrase hit, though the title equals the query.
TEST(ScoreCatalogRecords, Table) {
  const std::vector<ScoreCase> cases = {
      {"ice", record("Ice sheets"), 13},
      {"ice", record("Price index", "Prices of sea ice"), 11},  // the phrase is a plain substring of "price"
      {"ice", record("Price index", "Prices of cereals"), std::nullopt},
      {"sea ice", record("Arctic sea ice extent"), 16},
      {"sea ice", record("Sea level", "ice and oceans"), 4},
      {"sea ice", record("Sea level", "rising oceans"), std::nullopt},
      {"sea ice", record("Sea level"), std::nullopt},
      {"ice ice", record("Ice cores"), 6},
      {"ice ice", record("Ice ice baby"), 16},
      {"temperature of the sea", record("temperature of the sea"), 6},
      {"SST", record("Global SST-anomalies"), 13},
  };
  for (const auto& c : cases) {
    const auto tokens = query_tokens(c.query);
    std::string phrase;
    for (const auto& t : tokens) phrase += (phrase.empty() ? "" : " ") + t;
    const std::vector<Dataset> records = {c.record};
    const auto hits = score_catalog_records(records, word_prefix_patterns(tokens), phrase);
    if (!c.score) {
      EXPECT_TRUE(hits.empty()) << c.query << " / " << c.record.title;
      continue;
    }
    ASSERT_EQ(hits.size(), 1u) << c.query << " / " << c.record.title;
    EXPECT_EQ(hits[0].score, *c.score) << c.query << " / " << c.record.title;
    EXPECT_EQ(hits[0].index, 0u);
    // Each hit points into the vector it was scored from and carries that record's index, so the
    // vector has to outlive the hits.
    EXPECT_EQ(hits[0].record, &records[0]);
  }
}

std::vector<std::string> titles(const std::vector<Dataset>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.title);
  return out;
}

// Equal scores of 16 fall back to the shorter title and then to catalog position; the requested
// count only cuts that order.
TEST(SearchCatalog, OrderAndCut) {
  const std::vector<Dataset> catalog = {
      record("Sea ice thickness long"),  // 3 + 3 + 10, 22 bytes
      record("Nothing here"),
      record("Ice on the sea"),          // 3 + 3, 14 bytes
      record("Sea ice"),                 // 16, 7 bytes
      record("Sea ICE!"),                // 16, 8 bytes
      record("Ocean", "sea ice cover"),  // 1 + 1 + 0
      record("sea ice"),                 // 16, 7 bytes, later than "Sea ice"
  };
  EXPECT_EQ(titles(search_catalog(catalog, "sea ice", 10)),
            (std::vector<std::string>{"Sea ice", "sea ice", "Sea ICE!", "Sea ice thickness long", "Ice on the sea",
                                      "Ocean"}));
  EXPECT_EQ(titles(search_catalog(catalog, "sea ice", 2)), (std::vector<std::string>{"Sea ice", "sea ice"}));
  EXPECT_EQ(titles(search_catalog(catalog, "sea ice", 4)),
            (std::vector<std::string>{"Sea ice", "sea ice", "Sea ICE!", "Sea ice thickness long"}));
  EXPECT_TRUE(search_catalog(catalog, "?!", 10).empty());
  EXPECT_TRUE(search_catalog(catalog, "", 10).empty());
  EXPECT_TRUE(search_catalog({}, "sea", 10).empty());
}

// Every hit scores 13, so title length then catalog order decide, and "x" is the only miss,
// leaving five of the ten asked for.
TEST(SearchCatalog, FewerHitsThanWantedAreAllReturnedSorted) {
  std::vector<Dataset> catalog;
  for (const char* title : {"alpha five", "Alpha", "x", "alpha four", "alpha", "beta alpha"}) catalog.push_back(record(title));
  EXPECT_EQ(titles(search_catalog(catalog, "alpha", 10)),
            (std::vector<std::string>{"Alpha", "alpha", "alpha five", "alpha four", "beta alpha"}));
}

}  // namespace
}  // namespace vlk
