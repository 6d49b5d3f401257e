/*
 * Checks the ArcGIS adapter. The request carries the query and count unchanged. The mapper turns a
 * GeoJSON feature's properties into a Dataset and refuses features without properties, an id or a
 * title. The search maps features in order up to the count and skips ones it cannot map. The
 * harness queues canned answers and records each request sent, so a search is checked against
 * both.
 */
#include "sources/arcgis.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

// Builds a FeatureCollection where each title gets the id title + "_0".
json features(const std::vector<std::string>& titles) {
  json answer{{"type", "FeatureCollection"}, {"features", json::array()}};
  for (const auto& title : titles) {
    answer["features"].push_back({{"type", "Feature"}, {"properties", {{"id", title + "_0"}, {"title", title}}}});
  }
  return answer;
}

TEST(ArcgisRequest, SendsTheQueryAndTheCountUnchanged) {
  AdapterHarness harness;
  // Zero is sent as "0" too; the request does not clamp it.
  for (const std::uint64_t count : {0u, 10u, 500u}) {
    SCOPED_TRACE(count);
    expect_request(build_arcgis_request(harness.agent(), "land use", count),
                   {.url = "https://hub.arcgis.com/api/search/v1/collections/dataset/items",
                    .query = {{"q", "land use"}, {"limit", std::to_string(count)}}});
  }
}

TEST(ArcgisMapper, BuildsTheRecordWithItsHubPageAndUnixDate) {
  Dataset full = Dataset::new_("Land use", "https://hub.arcgis.com/datasets/abc123_0");
  full.description = "Parcels by zoning.";
  full.publisher = "County GIS";
  full.license = "CC-BY-4.0";
  full.updated = "2023-11-14";
  full.size_bytes = 4096;
  full.popularity = 77;

  Dataset snippet = Dataset::new_("Roads", "https://hub.arcgis.com/datasets/r_1");
  snippet.description = "Road centre lines.";
  snippet.publisher = "gis_owner";
  snippet.updated = "2023-11-14";

  Dataset blank_description = Dataset::new_("Blank", "https://hub.arcgis.com/datasets/b");

  // Per the expected records, description wins over snippet and source over owner. HTML is
  // stripped from the description, and numViews and size map to popularity and size_bytes. The
  // licences "custom" and "none" are dropped.
  expect_mapped(arcgis_to_dataset, {
      {"every field; modified in milliseconds",
       R"({"type": "Feature", "properties": {"id": "abc123_0", "title": "Land use",
           "description": "<div>Parcels by zoning.</div>", "snippet": "short", "source": "County GIS",
           "owner": "gis_owner", "license": "CC-BY-4.0", "modified": 1700000000000, "size": 4096,
           "numViews": 77}})",
       full},
      {"the snippet, the owner, seconds, and a custom licence dropped",
       R"({"properties": {"id": "r_1", "title": "Roads", "snippet": "Road centre lines.", "owner": "gis_owner",
           "license": "custom", "modified": 1700000000}})",
       snippet},
      {"a description that cleans to nothing leaves none; licence none dropped",
       R"({"properties": {"id": "b", "title": "Blank", "description": "<p></p>", "snippet": "not used",
           "license": "none"}})",
       blank_description},
      {"no properties", R"({"id": "x", "title": "T"})", std::nullopt},
      {"no id", R"({"properties": {"title": "T"}})", std::nullopt},
      {"no title", R"({"properties": {"id": "x"}})", std::nullopt},
  });
}

// Values up to 100000000000 are read as seconds and larger ones as milliseconds. So 1700000000000
// becomes 1700000000 s, which is 2023-11-14. 100000000000 itself stays seconds, in year 5138,
// while 100000000001 becomes 100000000 s, which is 1973-03-03. Text, negatives and
// 1700000000000000 give no day.
TEST(ArcgisMapper, TheDayOfAUnixTimeInSecondsOrMilliseconds) {
  struct Case {
    json modified;
    std::optional<std::string> day;
  };
  for (const Case& c : {Case{1700000000000, "2023-11-14"}, Case{1700000000, "2023-11-14"}, Case{0, "1970-01-01"},
                        Case{100000000000, "5138-11-16"}, Case{100000000001, "1973-03-03"},
                        Case{"not a time", std::nullopt}, Case{-5, std::nullopt},
                        Case{1700000000000000, std::nullopt}}) {
    SCOPED_TRACE(c.modified.dump());
    json feature{{"properties", {{"id", "x"}, {"title", "T"}, {"modified", c.modified}}}};
    EXPECT_EQ(arcgis_to_dataset(feature)->updated, c.day);
  }
}

TEST(ArcgisSearch, MapsTheFeaturesUpToTheCountAndSkipsTheUnmappable) {
  AdapterHarness harness;
  json answer = features({"a", "b", "c"});
  // A leading feature without properties cannot be mapped. It is skipped and does not use up the
  // count, so "a" and "b" still fill the two places.
  answer["features"].insert(answer["features"].begin(), json{{"type", "Feature"}});
  harness.push_json(answer);
  const auto records = search_arcgis(harness.ctx(), "roads", 2);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"a", "b"}));

  AdapterHarness zero;
  zero.push_json(features({"a"}));
  EXPECT_TRUE(search_arcgis(zero.ctx(), "roads", 0)->empty());
  // A count of 0 still sends a request with limit 0 and then keeps no records.
  EXPECT_EQ(zero.sent_values("limit"), std::vector<std::string>{"0"});
}

TEST(ArcgisSearch, MissingFeaturesIsAShapeFailureAndNullFeaturesAreEmpty) {
  // A body with no features key, or that is not an object, is a shape failure. An explicit null
  // list counts as empty.
  for (const char* body : {R"({"type": "FeatureCollection"})", "[]"}) {
    SCOPED_TRACE(body);
    AdapterHarness missing;
    missing.push_json(json::parse(body));
    EXPECT_EQ(search_arcgis(missing.ctx(), "roads", 10).error(), FetchError::shape("no features array"));
  }
  AdapterHarness null_list;
  null_list.push_json(json{{"features", nullptr}});
  EXPECT_TRUE(search_arcgis(null_list.ctx(), "roads", 10)->empty());
}

}  // namespace
}  // namespace vlk
