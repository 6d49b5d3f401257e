/*
 * Checks the Kaggle adapter through the shared AdapterHarness: the request it builds for
 * anonymous, bearer and basic credentials, how one JSON entry maps to a Dataset, and how
 * search_kaggle pages through results. Answers are queued with push_json, push_status or push_text
 * and consumed one per request in order. Each search test queues the pages it expects to be asked
 * for, sometimes plus extras that must stay unread. It then reads back the sent page values and
 * the request count to check when paging stopped.
 */
#include "sources/kaggle.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

// A page of `count` entries titled "{prefix}{i}"; entries whose index is in
// `untitled` have no title.
json kaggle_page(std::size_t count, std::string_view prefix = "d", std::vector<std::size_t> untitled = {}) {
  json page = json::array();
  for (std::size_t i = 0; i < count; ++i) {
    // Every entry gets a ref of the form owner/{prefix}{i}, e.g. prefix "a" at index 3 gives
    // owner/a3, so the mapper accepts the entry whenever a title is present.
    json entry = {{"ref", "owner/" + std::string(prefix) + std::to_string(i)}};
    // Leaving out the title makes the mapper reject the entry, so a page of 20 with two untitled
    // indexes yields 18 records.
    if (std::find(untitled.begin(), untitled.end(), i) == untitled.end())
      entry["title"] = std::string(prefix) + std::to_string(i);
    page.push_back(entry);
  }
  return page;
}

TEST(KaggleRequest, SendsTheQueryAndPageAndTheKeyOnlyWhenThereIsOne) {
  // A harness with nothing in the Kaggle slot, so the expected request has no Authorization header
  // and is not marked credentialed.
  AdapterHarness anonymous;
  expect_request(kaggle_request(anonymous.ctx(), "titanic survival", 2),
                 {.url = "https://www.kaggle.com/api/v1/datasets/list",
                  .query = {{"search", "titanic survival"}, {"page", "2"}}});

  AdapterHarness token;
  // A bearer token from the environment slot becomes a Bearer Authorization header and marks the
  // request credentialed, while the URL and query pairs stay as in the anonymous case.
  token.credentials.keys[slot_index(KeySlot::Kaggle)] = SlotKey{BearerCredential{"kgat_1"}, EnvSource{"KAGGLE_API_TOKEN"}};
  expect_request(kaggle_request(token.ctx(), "q", 1), {.url = "https://www.kaggle.com/api/v1/datasets/list",
                                                       .query = {{"search", "q"}, {"page", "1"}},
                                                       .headers = {{"Authorization", "Bearer kgat_1"}},
                                                       .credentialed = true});

  // The user name and key of kaggle.json go as HTTP basic credentials.
  AdapterHarness basic;
  basic.credentials.keys[slot_index(KeySlot::Kaggle)] =
      SlotKey{BasicCredential{"user", "key"}, FileSource{"/home/u/.kaggle/kaggle.json"}};
  expect_request(kaggle_request(basic.ctx(), "q", 1), {.url = "https://www.kaggle.com/api/v1/datasets/list",
                                                       .query = {{"search", "q"}, {"page", "1"}},
                                                       .headers = {{"Authorization", "Basic dXNlcjprZXk="}},
                                                       .credentialed = true});
}

TEST(KaggleMapper, BuildsTheRecordAndItsLandingPage) {
  // The expected record for the full entry: the HTML tag in the subtitle is gone, the timestamp is
  // cut to its day, and the download count given as the string "1200" becomes popularity 1200.
  Dataset full = Dataset::new_("Titanic", "https://www.kaggle.com/datasets/owner/titanic-data");
  full.description = "Who survived it?";
  full.publisher = "Owner Name";
  full.license = "CC0-1.0";
  full.updated = "2024-05-06";
  full.size_bytes = 34877;
  full.popularity = 1200;

  Dataset built = Dataset::new_("Built", "https://www.kaggle.com/datasets/owner/slug");
  built.license = "unknown";

  expect_mapped(kaggle_to_dataset, {
      {"every field",
       R"({"ref": "owner/titanic", "url": "https://www.kaggle.com/datasets/owner/titanic-data", "title": "Titanic",
           "subtitle": "Who <i>survived</i> it?", "ownerName": "Owner Name", "licenseName": "CC0-1.0",
           "lastUpdated": "2024-05-06T07:08:09.1Z", "totalBytes": 34877, "downloadCount": "1200"})",
       full},
      {"the landing page from the reference, the licence in another case kept",
       R"({"ref": "owner/slug", "title": "Built", "licenseName": "unknown"})", built},
      {"Unknown licence dropped",
       R"({"ref": "o/s", "url": "https://www.kaggle.com/datasets/o/s", "title": "T", "licenseName": "Unknown"})",
       Dataset::new_("T", "https://www.kaggle.com/datasets/o/s")},
      {"a URL without a reference is not enough", R"({"url": "https://www.kaggle.com/x", "title": "T"})",
       std::nullopt},
      {"no title", R"({"ref": "o/s", "subtitle": "only a subtitle"})", std::nullopt},
      {"a blank title", R"({"ref": "o/s", "title": "  "})", std::nullopt},
      {"a URL that finish refuses", R"({"ref": "o/s", "url": "kaggle.com/x", "title": "T"})", std::nullopt},
  });
}

TEST(KaggleSearch, AsksPagesOfTwentyUpToTheCount) {
  struct Case {
    std::uint64_t per_source;
    std::vector<std::string> pages;
    std::size_t kept;
  };
  // Each case pairs a requested count with the page numbers expected to be sent and the records
  // kept: pages hold 20, so 21 needs pages 1 and 2, 100 needs five, and 30 keeps 20 from the first
  // page plus 10 from the second.
  const Case cases[] = {{20, {"1"}, 20}, {21, {"1", "2"}, 21}, {30, {"1", "2"}, 30}, {100, {"1", "2", "3", "4", "5"}, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.per_source);
    AdapterHarness harness;
    // Six full pages are queued for every case so the harness never runs dry; the pages left
    // unread show that paging stopped after ceil(per_source / 20) requests.
    for (int page = 0; page < 6; ++page) harness.push_json(kaggle_page(20, "p" + std::to_string(page) + "-"));
    const auto records = search_kaggle(harness.ctx(), "titanic", c.per_source);
    ASSERT_TRUE(records.has_value()) << records.error().fmt();
    EXPECT_EQ(harness.sent_values("page"), c.pages);
    EXPECT_EQ(records->size(), c.kept);
  }

  // A count of zero returns an empty list without sending any request.
  AdapterHarness zero;
  EXPECT_TRUE(search_kaggle(zero.ctx(), "titanic", 0)->empty());
  EXPECT_TRUE(zero.requests().empty());
}

TEST(KaggleSearch, TheSecondPageFillsOnlyWhatIsMissing) {
  AdapterHarness harness;
  harness.push_json(kaggle_page(20, "a", {3, 7}));  // a full page with two untitled entries: 18 records
  harness.push_json(kaggle_page(20, "b"));
  const auto records = search_kaggle(harness.ctx(), "q", 30);
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 30u);
  // Indexes 3 and 7 are skipped, so a19 is the 18th record, at index 17, and the 12 records still
  // missing come from the second page, b0 through b11.
  EXPECT_EQ(records->at(17).title, "a19");
  EXPECT_EQ(records->at(18).title, "b0");
  EXPECT_EQ(records->back().title, "b11");
}

TEST(KaggleSearch, AShortPageIsTheLastOne) {
  AdapterHarness harness;
  // A first page of 19, one short of the page size, ends the search although 40 were asked for;
  // the page queued after it stays unread, as the single request shows.
  harness.push_json(kaggle_page(19));
  harness.push_json(kaggle_page(20, "never"));
  const auto records = search_kaggle(harness.ctx(), "q", 40);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(records->size(), 19u);
  EXPECT_EQ(harness.requests().size(), 1u);
}

TEST(KaggleSearch, ALaterPageThatFailsKeepsTheEarlierPages) {
  struct Case {
    const char* name;
    std::function<void(AdapterHarness&)> second;
  };
  // Each case makes the second request fail in a different way, or sets the stop flag after one
  // request; in every case the 20 records of the first page are returned instead of an error.
  const Case cases[] = {
      {"HTTP 500", [](AdapterHarness& h) { h.push_status(500); }},
      {"an object instead of a list", [](AdapterHarness& h) { h.push_json(json{{"message", "busy"}}); }},
      {"not JSON", [](AdapterHarness& h) { h.push_text("<html>busy</html>"); }},
      {"the stop flag", [](AdapterHarness& h) { h.stop_after(1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AdapterHarness harness;
    harness.push_json(kaggle_page(20));
    c.second(harness);
    const auto records = search_kaggle(harness.ctx(), "q", 40);
    ASSERT_TRUE(records.has_value()) << records.error().fmt();
    EXPECT_EQ(records->size(), 20u);
  }
}

TEST(KaggleSearch, TheFirstPageDecidesAlone) {
  AdapterHarness failing;
  // On the first request a failure is returned as the error itself, unlike on later pages: an HTTP
  // 500 gives FetchError::status(500) after a single request.
  failing.push_status(500);
  EXPECT_EQ(search_kaggle(failing.ctx(), "q", 40).error(), FetchError::status(500));
  EXPECT_EQ(failing.requests().size(), 1u);

  AdapterHarness shapeless;
  // An object, even one holding a datasets array, is a shape failure, because the answer must be a
  // bare list.
  shapeless.push_json(json{{"datasets", json::array()}});
  EXPECT_EQ(search_kaggle(shapeless.ctx(), "q", 10).error(), FetchError::shape("expected a list of datasets"));

  AdapterHarness stopped;
  // With the stop flag set before the call, the search reports stopped without sending a request.
  stopped.stop.store(true);
  EXPECT_EQ(search_kaggle(stopped.ctx(), "q", 10).error(), FetchError::stopped());
  EXPECT_TRUE(stopped.requests().empty());

  AdapterHarness rejected;
  rejected.credentials.keys[slot_index(KeySlot::Kaggle)] = SlotKey{BearerCredential{"bad"}, EnvSource{"KAGGLE_API_TOKEN"}};
  // A 401 on a credentialed request is reported as unauthorized(401), not as a plain status error.
  rejected.push_status(401);
  EXPECT_EQ(search_kaggle(rejected.ctx(), "q", 10).error(), FetchError::unauthorized(401));
}

}  // namespace
}  // namespace vlk
