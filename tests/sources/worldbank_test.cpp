/*
 * Tests for the World Bank indicator adapter. The request asks for every indicator in one page of
 * 40000. The answer is a two-element array whose second element is the indicator list, and each
 * item goes through worldbank_to_dataset. Items of source 2 link to the data site and take the
 * source note, shortened at a word boundary, as description. Other items link to the API address
 * with their source id in the query. listed_from runs one listing and checks that it sent exactly
 * one request.
 */
#include "sources/worldbank.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

// First element of every scripted listing answer; the tests vary only the second element.
const json PAGE = {{"page", 1}, {"pages", 1}, {"per_page", 40000}, {"total", 2}};

// Every generated item has source "2", so it maps to a data-site address.
json indicator(std::string id, std::string name) { return {{"id", id}, {"name", name}, {"source", {{"id", "2"}}}}; }

TEST(WorldbankRequest, AsksForEveryIndicatorInOnePage) {
  AdapterHarness harness;
  expect_request(build_worldbank_request(harness.agent()),
                 {.url = "https://api.worldbank.org/v2/indicator",
                  .query = {{"format", "json"}, {"per_page", "40000"}},
                  .timeout = std::chrono::seconds(90)});
}

TEST(WorldbankMapper, TheDataSiteForSourceTwoAndTheApiAddressOtherwise) {
  Dataset wdi = Dataset::new_("GDP (current US$)", "https://data.worldbank.org/indicator/NY.GDP.MKTP.CD");
  wdi.description = "GDP at purchaser's prices is the sum of gross value added.";
  wdi.publisher = "World Development Indicators";

  // Any source other than 2 gets the API address with that source id. The empty sourceNote leaves
  // no description, while the source name still becomes the publisher.
  Dataset other = Dataset::new_("GDP (current US$)",
                                "https://api.worldbank.org/v2/indicator/NY.GDP.MKTP.CD?source=57&format=json");
  other.publisher = "WDI Database Archives";

  // With no source object at all, the address still carries "source=" with an empty value, and no
  // publisher is set.
  Dataset no_source = Dataset::new_("Poverty headcount", "https://api.worldbank.org/v2/indicator/1.0.HCount.1.90usd?source=&format=json");

  // 100 words of five characters with their spaces: cut at the space that
  // ends the 28th word, the last one within 140 characters.
  std::string long_note;
  for (int i = 0; i < 100; ++i) long_note += "word ";
  Dataset cut = Dataset::new_("Long", "https://data.worldbank.org/indicator/X.LONG");
  // Twenty-eight five-character units end exactly at character 140. Subtracting one drops that
  // trailing space, leaving 139 characters before "...".
  cut.description = long_note.substr(0, 28 * 5 - 1) + "...";

  expect_mapped(worldbank_to_dataset, {
      {"source 2",
       R"j({"id": "NY.GDP.MKTP.CD", "name": "GDP (current US$)", "unit": "",
           "source": {"id": "2", "value": "World Development Indicators"},
           "sourceNote": "GDP at purchaser's prices is the sum of gross value added.",
           "topics": [{"id": "3", "value": "Economy & Growth"}]})j",
       wdi},
      {"source 57", R"j({"id": "NY.GDP.MKTP.CD", "name": "GDP (current US$)", "sourceNote": "",
                         "source": {"id": "57", "value": "WDI Database Archives"}})j",
       other},
      {"no source", R"({"id": "1.0.HCount.1.90usd", "name": "Poverty headcount"})", no_source},
      {"a source note of 500 characters",
       (R"({"id": "X.LONG", "name": "Long", "source": {"id": 2}, "sourceNote": ")" + long_note + R"("})").c_str(),
       cut},
      {"no id", R"({"name": "No id", "source": {"id": "2"}})", std::nullopt},
      {"no name", R"({"id": "X", "source": {"id": "2"}})", std::nullopt},
      {"an id that breaks the address", R"({"id": "A B", "name": "Spaced"})", std::nullopt},
  });
}

// EXPECT rather than ASSERT on the request count, so the listing result is still returned for the
// caller to check.
DatasetsOrError listed_from(const json& answer) {
  AdapterHarness harness;
  harness.push_json(answer);
  auto records = list_worldbank(harness.ctx());
  EXPECT_EQ(harness.requests().size(), 1u);
  return records;
}

TEST(WorldbankListing, KeepsEveryIndicatorOfTheSecondElement) {
  json list = json::array();
  for (int i = 0; i < 250; ++i) list.push_back(indicator("I." + std::to_string(i), "Indicator " + std::to_string(i)));
  // Replacing item 3 with one that has no name leaves 249 of the 250 mapped.
  list[3] = json{{"id", "no name"}};
  const auto records = listed_from(json{PAGE, list});
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(records->size(), 249u);
  EXPECT_EQ(records->front().title, "Indicator 0");
  EXPECT_EQ(records->back().url, "https://data.worldbank.org/indicator/I.249");

  // Not one indicator maps: an empty listing, which the catalog download reports.
  EXPECT_TRUE(listed_from(json{PAGE, {json{{"id", "B"}}}})->empty());
}

// Every answer here lacks a non-empty list in second place. That covers a lone first element, an
// empty array, an object, null, an error-message array, an error object, and a one-element array
// holding the list first. All give the same shape error. An empty input list fails, unlike a list
// whose items all fail to map.
TEST(WorldbankListing, NeedsANonEmptyListAtTheSecondPlace) {
  for (const json& answer : {json{PAGE}, json{PAGE, json::array()}, json{PAGE, json::object()},
                             json{PAGE, nullptr}, json::parse(R"([{"message": [{"id": "120", "key": "Invalid value"}]}])"),
                             json::parse(R"({"message": "error"})"), json::parse(R"([[{"id": "A", "name": "a"}]])")}) {
    SCOPED_TRACE(answer.dump());
    EXPECT_EQ(listed_from(answer).error(), FetchError::shape("no indicator list"));
  }
}

// A truncated body fails as a shape error whose text contains "not JSON: ". A 502 answer is a
// status error instead.
TEST(WorldbankListing, ABodyThatIsNotJsonFailsAsGetJsonFails) {
  AdapterHarness broken;
  broken.push_text(R"([{"page": 1}, [{"id": "A", "name": "a"}, )");
  const auto outcome = list_worldbank(broken.ctx());
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind(), FetchError::Kind::Shape);
  EXPECT_TRUE(outcome.error().fmt().find("not JSON: ") != std::string::npos) << outcome.error().fmt();

  AdapterHarness refused;
  refused.push_status(502);
  EXPECT_EQ(list_worldbank(refused.ctx()).error(), FetchError::status(502));
}

}  // namespace
}  // namespace vlk
