/*
 * Checks the GitHub repository-search adapter at three levels: github_request, which turns a query
 * and a count into a Request; github_to_dataset, which maps one repository object to a Dataset or
 * refuses it; and search_github, which sends the request, reads the items array and maps items up
 * to the count. Each test builds an AdapterHarness, queues canned answers with push_json or
 * push_status, and reads back what was sent through requests().
 */
#include "sources/github.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

// Builds a minimal search answer with one item per name, each with full_name and an html_url made
// from that name, and total_count set to the number of names; repositories({"a/b"}) gives
// total_count 1 and a single item.
json repositories(const std::vector<std::string>& names) {
  json items = json::array();
  for (const auto& name : names) items.push_back({{"full_name", name}, {"html_url", "https://github.com/" + name}});
  return json{{"total_count", names.size()}, {"items", items}};
}

TEST(GithubRequest, AddsTheTopicClampsThePageAndSendsTheTokenWhenThereIsOne) {
  AdapterHarness anonymous;
  // Without a key, the query gets " topic:dataset" appended, only the version header is sent and
  // the request stays uncredentialed.
  expect_request(github_request(anonymous.ctx(), "language:python weather", 10),
                 {.url = "https://api.github.com/search/repositories",
                  .query = {{"q", "language:python weather topic:dataset"}, {"per_page", "10"}},
                  .headers = {{"X-GitHub-Api-Version", "2022-11-28"}}});

  AdapterHarness keyed;
  keyed.credentials.keys[slot_index(KeySlot::Github)] = SlotKey{BearerCredential{"ghp_x"}, EnvSource{"GITHUB_TOKEN"}};
  // A count of 250 goes out as per_page 100, so the page size is capped; a key in the Github slot
  // adds a Bearer header and marks the request credentialed.
  expect_request(github_request(keyed.ctx(), "weather", 250),
                 {.url = "https://api.github.com/search/repositories",
                  .query = {{"q", "weather topic:dataset"}, {"per_page", "100"}},
                  .headers = {{"X-GitHub-Api-Version", "2022-11-28"}, {"Authorization", "Bearer ghp_x"}},
                  .credentialed = true});

  expect_zero_count_asks_for_one(search_github, repositories({"a/b"}), "per_page");
}

TEST(GithubMapper, BuildsTheRecordFromTheRepository) {
  Dataset full = Dataset::new_("owner/weather-data", "https://github.com/owner/weather-data");
  full.description = "Daily weather observations.";
  full.publisher = "owner";
  full.license = "MIT";
  full.updated = "2024-01-02";
  // The repository size field is read as kibibytes: 2048 times 1024 is 2097152, and pushed_at is
  // cut to its date.
  full.size_bytes = 2097152;
  full.popularity = 321;

  Dataset bare = Dataset::new_("o/r", "https://github.com/o/r");

  // A NOASSERTION licence, a null licence and an oversized size each leave their field empty
  // without refusing the record, while a missing full_name or html_url refuses it.
  expect_mapped(github_to_dataset, {
      {"every field",
       R"({"full_name": "owner/weather-data", "html_url": "https://github.com/owner/weather-data",
           "description": "Daily weather observations.", "owner": {"login": "owner"},
           "license": {"spdx_id": "MIT"}, "pushed_at": "2024-01-02T03:04:05Z", "size": 2048,
           "stargazers_count": 321})",
       full},
      {"NOASSERTION, a null licence object, a size beyond 64 bits",
       R"({"full_name": "o/r", "html_url": "https://github.com/o/r", "license": {"spdx_id": "NOASSERTION"},
           "size": 18014398509481984})",
       bare},
      {"a null licence", R"({"full_name": "o/r", "html_url": "https://github.com/o/r", "license": null})", bare},
      {"no name", R"({"html_url": "https://github.com/o/r"})", std::nullopt},
      {"no page", R"({"full_name": "o/r"})", std::nullopt},
  });

  // The largest size that still fits.
  const auto largest = github_to_dataset(
      json{{"full_name", "o/r"}, {"html_url", "https://github.com/o/r"}, {"size", (std::uint64_t{1} << 54) - 1}});
  ASSERT_TRUE(largest.has_value());
  // Two to the 54th is the first size whose byte count, times 1024, would pass two to the 64th;
  // one less gives two to the 64th minus 1024, which fits.
  EXPECT_EQ(largest->size_bytes, ((std::uint64_t{1} << 54) - 1) * 1024);
}

TEST(GithubSearch, MapsTheItemsUpToTheCount) {
  AdapterHarness harness;
  json answer = repositories({"a/1", "b/2", "c/3"});
  // The inserted first item has no html_url, so mapping drops it and it does not use up one of the
  // two places.
  answer["items"].insert(answer["items"].begin(), json{{"full_name", "no/page"}});
  harness.push_json(answer);
  EXPECT_EQ(titles_of(*search_github(harness.ctx(), "q", 2)), (std::vector<std::string>{"a/1", "b/2"}));
  EXPECT_EQ(harness.requests().size(), 1u);
}

TEST(GithubSearch, TheItemsKeyMustBeThere) {
  AdapterHarness null_items;
  null_items.push_json(json{{"items", nullptr}});
  // A null items value reads as an empty result, while an answer with no items key, or one that is
  // a top-level array, fails with a shape error.
  EXPECT_TRUE(search_github(null_items.ctx(), "q", 10)->empty());

  for (const json& answer : {json{{"message", "Validation Failed"}}, json::array()}) {
    AdapterHarness harness;
    harness.push_json(answer);
    EXPECT_EQ(search_github(harness.ctx(), "q", 10).error(), FetchError::shape("no items array"));
  }

  // Unauthenticated, a refusal is no key problem.
  AdapterHarness refused;
  refused.push_status(403);
  EXPECT_EQ(search_github(refused.ctx(), "q", 10).error(), FetchError::refused(403));
  AdapterHarness rejected;
  rejected.credentials.keys[slot_index(KeySlot::Github)] = SlotKey{BearerCredential{"bad"}, EnvSource{"GITHUB_TOKEN"}};
  rejected.push_status(401);
  // With a key in the slot, a 401 is reported as unauthorized instead of refused.
  EXPECT_EQ(search_github(rejected.ctx(), "q", 10).error(), FetchError::unauthorized(401));
}

}  // namespace
}  // namespace vlk
