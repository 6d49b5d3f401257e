/*
 * Checks CatalogScorer and search_catalog against fixed expectations for single records and small
 * catalogs. The Table case fixes the score of one query against one record, with nullopt marking a
 * record that is not a hit. The shortcut case compares each ASCII record with a copy that carries
 * one extra non-ASCII word. The search cases fix the order of hits and the cut to the requested
 * count.
 */
#include "find/catalog/catalog_search.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vlk {
namespace catalog_scoring_test {

// Title and description come from the arguments, and the url is built from the title's byte
// length, so records with equally long titles share a url.
Dataset record(std::string title, std::optional<std::string> description = std::nullopt) {
  Dataset d;
  d.title = std::move(title);
  d.url = "https://example.org/" + std::to_string(d.title.size());
  d.description = std::move(description);
  return d;
}

struct ScoreCase {
  const char* query;
  Dataset record;
  std::optional<std::uint32_t> score;  // nothing: not a hit
};

// The expected numbers fit these weights: 3 for each token that begins a title word, 1 for one
// that begins a description word, 10 when the phrase occurs anywhere in the title, and 0 for the
// phrase in the description. "Arctic sea ice extent" gives 3 + 3 + 10 = 16, and "Sea level" with
// "ice and oceans" gives 3 + 1 = 4. The "Prices of cereals" row shows that a phrase inside a word
// is not enough when some token begins no word.
TEST(CatalogScorer, Table) {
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
    CatalogScorer scorer(c.query);
    EXPECT_EQ(scorer.score(c.record), c.score) << c.query << " / " << c.record.title;
  }
}

// ASCII records are passed over without normalising them when a token
// cannot begin any of their words. A record with one non-ASCII word more in
// its description takes the full path, and that word can match no ASCII
// token: both must score alike.
TEST(CatalogScorer, AsciiShortCutScoresAsTheFullPath) {
  const char* const queries[] = {"sea", "SEA ice", "sea-ice", "ice 2020", "co2", "ocean's", "overseas", "seas"};
  const std::vector<Dataset> records = {
      record("Overseas trade"),  // "sea" occurs, but begins no word
      record("Sea-ice 2020", "Arctic"),
      record("SEAICE", "ice"),
      record("CO2 emissions", "sea level; ice_sheet"),
      record("Price index", "ocean's overseas-trade, SEAS"),
      record("x", "...sea\tice..."),
      record("", ""),
      record("ocean"),
  };
  for (const char* query : queries) {
    for (const auto& ascii : records) {
      // The appended word only adds non-ASCII text, so any score difference would come from the
      // path taken rather than from what matched.
      Dataset full = ascii;
      full.description = full.description.value_or("") + " \u00e9t\u00e9";
      CatalogScorer scorer(query);
      EXPECT_EQ(scorer.score(ascii), scorer.score(full)) << query << " / " << ascii.title;
    }
  }
}

std::vector<std::string> titles(const std::vector<Dataset>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.title);
  return out;
}

// Ties at 16 are ordered by the shorter title first, then by position in the catalog. That puts
// "Sea ice" (7 bytes, earlier) ahead of "sea ice" (7 bytes), then "Sea ICE!" (8 bytes). Cuts of 2
// and 4 keep the first entries of that same order.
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
  // Queries without tokens, such as "?!" or "", return nothing rather than every record.
  EXPECT_TRUE(search_catalog(catalog, "?!", 10).empty());
  EXPECT_TRUE(search_catalog(catalog, "", 10).empty());
  EXPECT_TRUE(search_catalog({}, "sea", 10).empty());
}

TEST(SearchCatalog, FewerHitsThanWantedAreAllReturnedSorted) {
  std::vector<Dataset> catalog;
  // All five hits score 13, so title length and then catalog position decide: "alpha five" at
  // index 0 precedes "alpha four" at index 3, and "x" misses.
  for (const char* title : {"alpha five", "Alpha", "x", "alpha four", "alpha", "beta alpha"}) catalog.push_back(record(title));
  EXPECT_EQ(titles(search_catalog(catalog, "alpha", 10)),
            (std::vector<std::string>{"Alpha", "alpha", "alpha five", "alpha four", "beta alpha"}));
}

}  // namespace catalog_scoring_test
}  // namespace vlk
