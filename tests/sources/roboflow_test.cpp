/*
 * Tests the keyed search adapter: the request it builds, how one hit becomes a Dataset, where the
 * hit list is found in an answer, and the paging loop in search_roboflow. AdapterHarness supplies
 * the agent, the credentials and the stop flag, queues canned answers through push_json and
 * push_status, and records each request sent. A key must be put in the Roboflow slot with give_key
 * before any search that is expected to send something. Without it, the search fails before any
 * request is made.
 */
#include "sources/roboflow.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace roboflow_test {

using nlohmann::json;
using namespace testing_support;

void give_key(AdapterHarness& harness) {
  // The slot takes both the credential and the environment variable it came from, indexed by
  // slot_index.
  harness.credentials.keys[slot_index(KeySlot::Roboflow)] =
      SlotKey{BearerCredential{"rf_secret"}, EnvSource{"ROBOFLOW_API_KEY"}};
}

// The URL is built from the name, so equal names give identical hits, which is how the paging
// tests create repeats.
json hit(const std::string& name) { return {{"name", name}, {"url", "https://universe.roboflow.com/w/" + name}}; }

// A page of hits under "/results", one per name.
json results_page(const std::vector<std::string>& names) {
  json hits = json::array();
  for (const auto& name : names) hits.push_back(hit(name));
  return json{{"results", hits}};
}

// The page number is sent as a decimal string and the key as a bearer header, and the request must
// be marked credentialed.
TEST(RoboflowRequest, SendsTheQueryThePageAndTheKey) {
  AdapterHarness harness;
  expect_request(roboflow_request(harness.agent(), BearerCredential{"rf_secret"}, "hard hats", 3),
                 {.url = "https://api.roboflow.com/universe/search",
                  .query = {{"q", "hard hats"}, {"page", "3"}},
                  .headers = {{"Authorization", "Bearer rf_secret"}},
                  .credentialed = true});
}

TEST(RoboflowSearch, WithoutTheKeyNothingIsSent) {
  AdapterHarness harness;
  // A missing key is reported as unauthorized with status 401, although nothing was sent to the
  // server.
  EXPECT_EQ(search_roboflow(harness.ctx(), "hard hats", 10).error(), FetchError::unauthorized(401));
  EXPECT_TRUE(harness.requests().empty());
}

TEST(RoboflowMapper, ReadsEachFieldOrItsFallback) {
  Dataset full = Dataset::new_("Hard Hat Workers", "https://universe.roboflow.com/joseph/hard-hat-workers");
  full.description = "Helmets on a building site.";
  full.license = "CC BY 4.0";
  full.popularity = 57;

  Dataset fallbacks = Dataset::new_("Fallback", "https://universe.roboflow.com/x/y");
  fallbacks.description = "object-detection";
  fallbacks.popularity = 9;

  // Preferences pinned here: name over title, url over link, description over type, stars over
  // downloads, and a numeric string in downloads is read as a number. HTML is stripped from the
  // description. A hit with no title or URL is dropped, and so is one whose URL contains a space.
  expect_mapped(roboflow_to_dataset, {
      {"every field",
       R"({"name": "Hard Hat Workers", "title": "ignored", "url": "https://universe.roboflow.com/joseph/hard-hat-workers",
           "link": "ignored", "description": "Helmets on a <b>building</b> site.", "type": "ignored",
           "license": "CC BY 4.0", "stars": 57, "downloads": 1000})",
       full},
      {"title, link, type and downloads",
       R"({"title": "Fallback", "link": "https://universe.roboflow.com/x/y", "type": "object-detection", "downloads": "9"})",
       fallbacks},
      {"no title", R"({"url": "https://universe.roboflow.com/x"})", std::nullopt},
      {"no URL", R"({"name": "n"})", std::nullopt},
      {"a URL with a space", R"({"name": "n", "url": "https://universe.roboflow.com/a b"})", std::nullopt},
  });
}

TEST(RoboflowHits, TheFirstArrayAmongTheFourPlacesHoldsTheHits) {
  struct Case {
    const char* name;
    json answer;
    std::vector<std::string> titles;
  };
  // The places are tried in the order results, data, projects, then the answer itself as an array.
  // The first one that holds an array wins, so a null under results falls through to data.
  const Case cases[] = {
      {"results", json{{"results", {hit("a")}}, {"data", {hit("b")}}}, {"a"}},
      {"data when results is no array", json{{"results", nullptr}, {"data", {hit("b")}}}, {"b"}},
      {"projects", json{{"projects", {hit("c")}}}, {"c"}},
      {"a top-level array", json::array({hit("d")}), {"d"}},
      {"an empty list", json{{"results", json::array()}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(titles_of(*roboflow_hits(c.answer, 10)), c.titles);
  }
  // An object where the list should be, or no list at all, is a shape error rather than an empty
  // result.
  EXPECT_EQ(roboflow_hits(json{{"results", json::object()}}, 10).error(), FetchError::shape("no result list"));
  EXPECT_EQ(roboflow_hits(json{{"error", "bad key"}}, 10).error(), FetchError::shape("no result list"));
}

// Page 1 (a, b, a) gives two distinct records. Page 2 (b, c, d, e) adds c and d, which reaches the
// count of 4, so e is dropped and no third page is asked for.
TEST(RoboflowSearch, PagesUntilTheCountOfDistinctRecordsIsHeld) {
  AdapterHarness harness;
  give_key(harness);
  harness.push_json(results_page({"a", "b", "a"}));
  harness.push_json(results_page({"b", "c", "d", "e"}));
  const auto records = search_roboflow(harness.ctx(), "hats", 4);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(harness.sent_values("page"), (std::vector<std::string>{"1", "2"}));
}

TEST(RoboflowSearch, EndsOnAFullPageAnEmptyPageOrAPageOfRepeats) {
  AdapterHarness full;
  give_key(full);
  full.push_json(results_page({"a", "b", "c"}));
  // A first page with more hits than requested is cut to the count with one request.
  EXPECT_EQ(titles_of(*search_roboflow(full.ctx(), "q", 2)), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(full.requests().size(), 1u);

  AdapterHarness repeats;
  give_key(repeats);
  repeats.push_json(results_page({"a", "b"}));
  repeats.push_json(results_page({"b", "a"}));
  // The second page adds nothing new, so paging stops after two requests instead of running to the
  // page limit.
  EXPECT_EQ(titles_of(*search_roboflow(repeats.ctx(), "q", 10)), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(repeats.requests().size(), 2u);

  AdapterHarness empty;
  give_key(empty);
  empty.push_json(results_page({"a"}));
  empty.push_json(results_page({}));
  EXPECT_EQ(titles_of(*search_roboflow(empty.ctx(), "q", 10)), std::vector<std::string>{"a"});
  EXPECT_EQ(empty.requests().size(), 2u);

  AdapterHarness zero;
  give_key(zero);
  zero.push_json(results_page({"a"}));
  // A count of zero still sends one request, then returns an empty list.
  EXPECT_TRUE(search_roboflow(zero.ctx(), "q", 0)->empty());
  EXPECT_EQ(zero.requests().size(), 1u);
}

TEST(RoboflowSearch, StopsAfterTenPages) {
  AdapterHarness harness;
  give_key(harness);
  // Eleven answers are queued, but the loop stops after ten pages, so one answer stays unanswered.
  for (int page = 1; page <= 11; ++page) harness.push_json(results_page({"p" + std::to_string(page)}));
  const auto records = search_roboflow(harness.ctx(), "q", 50);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(records->size(), 10u);
  EXPECT_EQ(harness.requests().size(), 10u);
  EXPECT_EQ(harness.unanswered(), 1u);
}

TEST(RoboflowSearch, AnyFailureOrTheStopFlagDropsEarlierPages) {
  AdapterHarness stopped;
  give_key(stopped);
  stopped.push_json(results_page({"a"}));
  stopped.push_json(results_page({"b"}));
  // The stop flag is raised after the second request. The result is then the stopped error, and
  // the records already gathered are discarded.
  stopped.stop_after(2);
  EXPECT_EQ(search_roboflow(stopped.ctx(), "q", 10).error(), FetchError::stopped());
  EXPECT_EQ(stopped.requests().size(), 2u);

  AdapterHarness before_first;
  give_key(before_first);
  before_first.stop.store(true);
  EXPECT_EQ(search_roboflow(before_first.ctx(), "q", 10).error(), FetchError::stopped());
  EXPECT_TRUE(before_first.requests().empty());

  AdapterHarness failing;
  give_key(failing);
  failing.push_json(results_page({"a"}));
  failing.push_status(502);
  EXPECT_EQ(search_roboflow(failing.ctx(), "q", 10).error(), FetchError::status(502));

  AdapterHarness rejected;
  give_key(rejected);
  rejected.push_status(403);
  // A 403 from the server maps to unauthorized, carrying that status, rather than to a plain
  // status error.
  EXPECT_EQ(search_roboflow(rejected.ctx(), "q", 10).error(), FetchError::unauthorized(403));

  AdapterHarness shapeless;
  give_key(shapeless);
  shapeless.push_json(results_page({"a"}));
  shapeless.push_json(json{{"message", "oops"}});
  // A later page with no result list fails the whole search, even though the first page held a
  // hit.
  EXPECT_EQ(search_roboflow(shapeless.ctx(), "q", 10).error(), FetchError::shape("no result list"));
}

}  // namespace roboflow_test
}  // namespace vlk
