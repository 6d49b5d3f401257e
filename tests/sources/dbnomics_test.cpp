/*
 * Tests the DBnomics adapter. The request passes the query and count through unchanged, the mapper
 * keys each record on provider and dataset codes and fills a missing title or description, and
 * search bounds the mapped docs by the count and separates a missing docs list from a null one.
 */
#include "sources/dbnomics.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

// Answer body with docs under results, each having provider IMF and a code and name equal to the
// given string.
json docs(const std::vector<std::string>& names) {
  json answer{{"results", {{"docs", json::array()}}}};
  for (const auto& name : names) {
    answer["results"]["docs"].push_back({{"provider_code", "IMF"}, {"code", name}, {"name", name}});
  }
  return answer;
}

// No clamping: 0, 10 and 500 are all sent as given.
TEST(DbnomicsRequest, SendsTheQueryAndTheCountUnchanged) {
  AdapterHarness harness;
  for (const std::uint64_t count : {0u, 10u, 500u}) {
    SCOPED_TRACE(count);
    expect_request(build_dbnomics_request(harness.agent(), "inflation", count),
                   {.url = "https://api.db.nomics.world/v22/search",
                    .query = {{"q", "inflation"}, {"limit", std::to_string(count)}}});
  }
}

// The URL is db.nomics.world/provider/code. When name is absent, the code is the title. When
// description is absent, nb_series builds one, so 12 with IMF/WEO gives "12 series (IMF/WEO)";
// nb_series 40 is ignored when a description exists. The updated value keeps only the date part.
TEST(DbnomicsMapper, BuildsTheRecordAndMakesADescriptionFromTheSeriesCount) {
  Dataset full = Dataset::new_("Consumer prices", "https://db.nomics.world/IMF/CPI");
  full.description = "Monthly consumer price indices.";
  full.publisher = "International Monetary Fund";
  full.updated = "2024-02-03";

  Dataset made = Dataset::new_("WEO", "https://db.nomics.world/IMF/WEO");
  made.description = "12 series (IMF/WEO)";

  Dataset bare = Dataset::new_("Bare", "https://db.nomics.world/ECB/BARE");

  expect_mapped(dbnomics_to_dataset, {
      {"every field",
       R"({"provider_code": "IMF", "code": "CPI", "name": "Consumer prices",
           "description": "Monthly consumer price indices.", "nb_series": 40,
           "provider_name": "International Monetary Fund", "updated_at": "2024-02-03T04:05:06Z"})",
       full},
      {"titled by its code; described by its series count",
       R"({"provider_code": "IMF", "code": "WEO", "nb_series": 12})", made},
      {"neither a description nor a series count", R"({"provider_code": "ECB", "code": "BARE", "name": "Bare"})",
       bare},
      {"no provider code", R"({"code": "CPI", "name": "T"})", std::nullopt},
      {"no dataset code", R"({"provider_code": "IMF", "name": "T"})", std::nullopt},
  });
}

// The codeless first doc is skipped without counting, so count 2 gives a and b; count 0 is sent as
// limit 0 and yields no records even though the answer holds one.
TEST(DbnomicsSearch, MapsTheDocsUpToTheCount) {
  AdapterHarness harness;
  json answer = docs({"a", "b", "c"});
  answer["results"]["docs"].insert(answer["results"]["docs"].begin(), json{{"name", "no codes"}});
  harness.push_json(answer);
  const auto records = search_dbnomics(harness.ctx(), "inflation", 2);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"a", "b"}));

  AdapterHarness zero;
  zero.push_json(docs({"a"}));
  EXPECT_TRUE(search_dbnomics(zero.ctx(), "inflation", 0)->empty());
  EXPECT_EQ(zero.sent_values("limit"), std::vector<std::string>{"0"});
}

// Every layout lacking results.docs is a shape failure, while docs set to null is an empty
// success.
TEST(DbnomicsSearch, MissingDocsIsAShapeFailureAndNullDocsAreEmpty) {
  for (const char* body : {R"({"errors": []})", R"({"results": {}})", "[]"}) {
    SCOPED_TRACE(body);
    AdapterHarness missing;
    missing.push_json(json::parse(body));
    EXPECT_EQ(search_dbnomics(missing.ctx(), "inflation", 10).error(), FetchError::shape("no results.docs"));
  }
  AdapterHarness null_list;
  null_list.push_json(json{{"results", {{"docs", nullptr}}}});
  EXPECT_TRUE(search_dbnomics(null_list.ctx(), "inflation", 10)->empty());
}

}  // namespace
}  // namespace vlk
