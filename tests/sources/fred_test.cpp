/*
 * Checks the FRED series-search adapter. The API key travels as a query pair, and a search without
 * a key fails before anything is sent. The keyed request allows only same-origin redirects, and
 * rejected keys become unauthorized errors that never show the key. Series map to records titled
 * with their id, and a missing list is told apart from a null one.
 */
#include "sources/fred.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace fred_test {

using nlohmann::json;
using namespace testing_support;

constexpr const char* KEY = "fredsecretkey0123456789abcdef";

// Installs the credential in the Fred key slot, recorded as coming from the FRED_API_KEY
// environment variable.
void set_key(AdapterHarness& harness, Credential credential = BearerCredential{KEY}) {
  harness.credentials.keys[slot_index(KeySlot::Fred)] = SlotKey{std::move(credential), EnvSource{"FRED_API_KEY"}};
}

// Builds an answer whose "seriess" list holds one series per id, titled "Series " plus the id.
json seriess(const std::vector<std::string>& ids) {
  json answer{{"seriess", json::array()}};
  for (const auto& id : ids) answer["seriess"].push_back({{"id", id}, {"title", "Series " + id}});
  return answer;
}

TEST(FredRequest, CarriesTheKeyAsAQueryPairAndIsCredentialed) {
  AdapterHarness harness;
  struct Case {
    std::uint64_t per_source;
    const char* limit;
  };
  // The limit is clamped to 1..1000. The api_key is always the second pair.
  for (const Case c : {Case{10, "10"}, Case{0, "1"}, Case{5000, "1000"}}) {
    SCOPED_TRACE(c.per_source);
    expect_request(build_fred_request(harness.agent(), BearerCredential{KEY}, "gdp", c.per_source),
                   {.url = "https://api.stlouisfed.org/fred/series/search",
                    .query = {{"search_text", "gdp"}, {"api_key", KEY}, {"file_type", "json"}, {"limit", c.limit}},
                    .credentialed = true});
  }
  // A user-and-key credential sends its key part.
  const Request basic = build_fred_request(harness.agent(), BasicCredential{"user", "k2"}, "gdp", 10);
  EXPECT_EQ(basic.query_pairs.at(1), (std::pair<std::string, std::string>{"api_key", "k2"}));
}

TEST(FredSearch, WithoutAKeyNothingIsSent) {
  AdapterHarness harness;
  // An answer is queued, but with no key the search fails with unauthorized(401) and sends
  // nothing.
  harness.push_json(seriess({"GDP"}));
  EXPECT_EQ(search_fred(harness.ctx(), "gdp", 10).error(), FetchError::unauthorized(401));
  EXPECT_TRUE(harness.requests().empty());
}

TEST(FredSearch, TheKeyedRequestNeverFollowsARedirectElsewhereAndARejectionIsUnauthorized) {
  AdapterHarness harness;
  set_key(harness);
  harness.push_json(seriess({"GDP"}));
  ASSERT_TRUE(search_fred(harness.ctx(), "gdp", 10).has_value());
  ASSERT_EQ(harness.requests().size(), 1u);
  EXPECT_TRUE(harness.requests()[0].same_origin_redirects_only);
  EXPECT_EQ(harness.sent_values("api_key"), std::vector<std::string>{KEY});

  // 401 and 403 both become unauthorized, and the error text must not contain the key.
  for (const std::uint16_t status : {401, 403}) {
    SCOPED_TRACE(status);
    AdapterHarness rejected;
    set_key(rejected);
    rejected.push_status(status);
    const auto outcome = search_fred(rejected.ctx(), "gdp", 10);
    EXPECT_EQ(outcome.error(), FetchError::unauthorized(status));
    EXPECT_EQ(outcome.error().fmt().find(KEY), std::string::npos);
  }
}

TEST(FredMapper, TitlesBySeriesAndId) {
  Dataset full = Dataset::new_("Gross Domestic Product (GDP)", "https://fred.stlouisfed.org/series/GDP");
  full.description = "BEA Account Code: A191RC.";
  full.publisher = "Federal Reserve Bank of St. Louis";
  full.updated = "2024-03-28";
  full.popularity = 93;

  Dataset qualified = Dataset::new_("Real GDP (GDPC1)", "https://fred.stlouisfed.org/series/GDPC1");
  qualified.description = "Quarterly, Billions of Dollars";
  qualified.publisher = "Federal Reserve Bank of St. Louis";

  Dataset units_only = Dataset::new_("Units (U)", "https://fred.stlouisfed.org/series/U");
  units_only.description = "Percent";
  units_only.publisher = "Federal Reserve Bank of St. Louis";

  Dataset bare = Dataset::new_("Bare (B)", "https://fred.stlouisfed.org/series/B");
  bare.publisher = "Federal Reserve Bank of St. Louis";

  // The title is "title (id)" and the url is the series page. The description is the notes, or
  // else "frequency, units", or else the units alone. Only the date part of last_updated is kept,
  // and the publisher is always the St. Louis Fed.
  expect_mapped(fred_to_dataset, {
      {"every field; the notes win over the qualifier",
       R"({"id": "GDP", "title": "Gross Domestic Product", "notes": "BEA Account Code: A191RC.",
           "frequency": "Quarterly", "units": "Billions of Dollars",
           "last_updated": "2024-03-28 07:51:02-05", "popularity": 93})",
       full},
      {"frequency and units without notes",
       R"({"id": "GDPC1", "title": "Real GDP", "frequency": "Quarterly", "units": "Billions of Dollars"})",
       qualified},
      {"units alone", R"({"id": "U", "title": "Units", "units": "Percent"})", units_only},
      {"neither", R"({"id": "B", "title": "Bare"})", bare},
      {"no id", R"({"title": "T"})", std::nullopt},
      {"no title", R"({"id": "T"})", std::nullopt},
  });
}

TEST(FredSearch, MapsTheSeriesUpToTheCount) {
  AdapterHarness harness;
  set_key(harness);
  json answer = seriess({"A", "B", "C"});
  // A series without an id is put first. It is skipped and not counted.
  answer["seriess"].insert(answer["seriess"].begin(), json{{"title", "no id"}});
  harness.push_json(answer);
  const auto records = search_fred(harness.ctx(), "gdp", 2);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"Series A (A)", "Series B (B)"}));

  AdapterHarness zero;
  set_key(zero);
  zero.push_json(seriess({"A"}));
  // A zero count sends limit 1 and returns nothing.
  EXPECT_TRUE(search_fred(zero.ctx(), "gdp", 0)->empty());
  EXPECT_EQ(zero.sent_values("limit"), std::vector<std::string>{"1"});
}

TEST(FredSearch, MissingSeriessIsAShapeFailureAndNullSeriessAreEmpty) {
  // A missing "seriess" member and a top-level array are shape errors. A null list is an empty
  // result.
  for (const char* body : {R"({"count": 0})", "[]"}) {
    SCOPED_TRACE(body);
    AdapterHarness missing;
    set_key(missing);
    missing.push_json(json::parse(body));
    EXPECT_EQ(search_fred(missing.ctx(), "gdp", 10).error(), FetchError::shape("no seriess array"));
  }
  AdapterHarness null_list;
  set_key(null_list);
  null_list.push_json(json{{"seriess", nullptr}});
  EXPECT_TRUE(search_fred(null_list.ctx(), "gdp", 10)->empty());
}

}  // namespace fred_test
}  // namespace vlk
