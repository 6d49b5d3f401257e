/*
 * Tests the Our World in Data adapter's request, its hit mapper and its search over the answer's
 * results list. The mapper accepts only some hit types and builds the record's title and address
 * from the variant name, the url or the slug. The hit helper makes a minimal hit of a chosen type,
 * so the search test only has to pick which hits get kept.
 */
#include "sources/owid.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace owid_test {

using nlohmann::json;
using namespace testing_support;

// Every hit gets the slug "s-" plus its title, so it has an address and maps whenever its type is
// accepted.
json hit(std::string type, std::string title) {
  return {{"type", type}, {"title", title}, {"slug", "s-" + title}};
}

TEST(OwidRequest, AsksForThePerSourceCountWithinOneToAHundred) {
  AdapterHarness harness;
  // The pairs are checked in order, q then hitsPerPage. The checks that follow read pair index 1
  // and depend on that order.
  expect_request(build_owid_request(harness.agent(), "life expectancy", 10),
                 {.url = "https://ourworldindata.org/api/search",
                  .query = {{"q", "life expectancy"}, {"hitsPerPage", "10"}}});
  // 250 is lowered to 100 and 0 is raised to 1.
  EXPECT_EQ(build_owid_request(harness.agent(), "x", 250).query_pairs[1].second, "100");
  EXPECT_EQ(build_owid_request(harness.agent(), "x", 0).query_pairs[1].second, "1");
}

TEST(OwidMapper, DataViewsWithVariantTitlesAndChartPages) {
  // The variant name is added in parentheses because it differs from the title. The subtitle's
  // HTML tags are removed and the update time is cut to its date.
  Dataset full = Dataset::new_("Life expectancy (Female)", "https://ourworldindata.org/grapher/life-expectancy?sex=female");
  full.description = "The average number of years a newborn would live.";
  full.publisher = "Our World in Data";
  full.updated = "2024-11-05";

  // With no url, the address is the grapher page built from the slug. A variant name equal to the
  // title is not added.
  Dataset by_slug = Dataset::new_("CO2 emissions", "https://ourworldindata.org/grapher/co2-emissions");
  by_slug.publisher = "Our World in Data";

  Dataset explorer = Dataset::new_("Energy", "https://ourworldindata.org/explorers/energy");
  explorer.publisher = "Our World in Data";

  // Type matching is exact and case-sensitive. chart, multiDimView and explorerView are accepted,
  // while "Chart", "article" and a numeric type are rejected.
  expect_mapped(owid_to_dataset, {
      {"a chart view with every field",
       R"({"type": "chart", "title": "Life expectancy", "variantName": "Female",
           "url": "https://ourworldindata.org/grapher/life-expectancy?sex=female", "slug": "life-expectancy",
           "subtitle": "<b>The average</b> number of years a newborn would live.",
           "updatedAt": "2024-11-05T10:00:00.000Z"})",
       full},
      {"no url: the chart page of the slug; the variant equal to the title",
       R"({"type": "multiDimView", "title": "CO2 emissions", "variantName": "CO2 emissions", "slug": "co2-emissions"})",
       by_slug},
      {"an explorer view", R"({"type": "explorerView", "title": "Energy", "url": "https://ourworldindata.org/explorers/energy"})",
       explorer},
      {"an article", R"({"type": "article", "title": "Energy", "slug": "energy"})", std::nullopt},
      {"a type in another case", R"({"type": "Chart", "title": "Energy", "slug": "energy"})", std::nullopt},
      {"a type that is no text", R"({"type": 1, "title": "Energy", "slug": "energy"})", std::nullopt},
      {"no url and no slug", R"({"type": "chart", "title": "Energy"})", std::nullopt},
      {"no title", R"({"type": "chart", "slug": "energy"})", std::nullopt},
      {"not an object", R"("chart")", std::nullopt},
  });
}

TEST(OwidSearch, SkippedHitsLeaveRoomForTheNextAndTheListIsNeeded) {
  AdapterHarness harness;
  // The article and topic hits are skipped without using up the count. The count of 2 is filled by
  // "b" and "d", and "e" is never kept.
  harness.push_json(json{{"results",
                          {hit("article", "a"), hit("chart", "b"), hit("topic", "c"), hit("explorerView", "d"),
                           hit("chart", "e")}}});
  const auto records = search_owid(harness.ctx(), "energy", 2);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"b", "d"}));
  // hitsPerPage carries the count itself and is not raised to allow for hits that get skipped.
  EXPECT_EQ(harness.sent_values("hitsPerPage"), std::vector<std::string>{"2"});
  // The request does not carry the same-origin-only redirect restriction.
  EXPECT_FALSE(harness.requests()[0].same_origin_redirects_only);

  expect_zero_count_asks_for_one(search_owid, json{{"results", {hit("chart", "b")}}}, "hitsPerPage");

  // A results value that is an object is not a failure; it gives an empty list.
  AdapterHarness not_a_list;
  not_a_list.push_json(json{{"results", json::object()}});
  EXPECT_TRUE(search_owid(not_a_list.ctx(), "energy", 10)->empty());

  // Only a missing results key is a shape failure.
  AdapterHarness missing;
  missing.push_json(json{{"hits", json::array()}});
  EXPECT_EQ(search_owid(missing.ctx(), "energy", 10).error(), FetchError::shape("no results array"));

  expect_fails_at_once(search_owid, "energy", 500);
}

}  // namespace owid_test
}  // namespace vlk
