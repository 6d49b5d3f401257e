/*
 * Checks the OpenNeuro adapter, which lists every dataset by posting a GraphQL query with a
 * cursor. build_openneuro_request posts the fixed query with variables.after, and openneuro_page
 * reads the edges and the next cursor from data.datasets. list_openneuro follows cursors until a
 * page reports no next page, gives an empty or absent cursor, or repeats the cursor just sent, or
 * until sixty pages have been read. The mapper reads each node's latest snapshot. A failing page
 * or the stop flag discards every record gathered so far.
 */
#include "sources/openneuro.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

// An edge whose node has only an id, which the mapper then also uses as the title.
json edge(const std::string& id) { return {{"node", {{"id", id}}}}; }

// One page of datasets named by `ids`; `page_info` as given (null leaves it out).
json datasets_page(const std::vector<std::string>& ids, const json& page_info) {
  json edges = json::array();
  for (const auto& id : ids) edges.push_back(edge(id));
  json datasets = {{"edges", edges}};
  if (!page_info.is_null()) datasets["pageInfo"] = page_info;
  return {{"data", {{"datasets", datasets}}}};
}

// A pageInfo asking for one more page, starting after the given cursor.
json next_page(const std::string& cursor) { return {{"hasNextPage", true}, {"endCursor", cursor}}; }
// A final pageInfo; its endCursor "end" must not be followed.
json last_page() { return {{"hasNextPage", false}, {"endCursor", "end"}}; }

// Reads variables.after from each posted body; a request without a body parses as {} and gives
// null.
std::vector<json> sent_cursors(const AdapterHarness& harness) {
  std::vector<json> cursors;
  for (const auto& request : harness.requests()) {
    cursors.push_back(json::parse(request.body.value_or("{}"))["variables"]["after"]);
  }
  return cursors;
}

// Pins the length of the query text, so any edit to it shows up here. The first page posts after
// as null, and later pages post the cursor.
TEST(OpenneuroRequest, PostsTheDatasetsQueryWithTheCursor) {
  AdapterHarness harness;
  EXPECT_EQ(OPENNEURO_DATASETS_QUERY.size(), 251u);
  expect_request(build_openneuro_request(harness.agent(), std::nullopt),
                 {.url = "https://openneuro.org/crn/graphql",
                  .query = {},
                  .timeout = std::chrono::seconds(90),
                  .body = json{{"query", OPENNEURO_DATASETS_QUERY}, {"variables", {{"after", nullptr}}}}});
  expect_request(build_openneuro_request(harness.agent(), "c2"),
                 {.url = "https://openneuro.org/crn/graphql",
                  .query = {},
                  .timeout = std::chrono::seconds(90),
                  .body = json{{"query", OPENNEURO_DATASETS_QUERY}, {"variables", {{"after", "c2"}}}}});
}

// The title comes from description Name. The readme's heading and body are joined with the
// markdown removed, giving "Visual cortex Twelve subjects.". The "doi:" prefix is dropped and
// created is cut to its date, while the size text becomes a number and downloads give popularity.
TEST(OpenneuroMapper, ReadsTheLatestSnapshot) {
  Dataset full = Dataset::new_("Visual cortex fMRI", "https://openneuro.org/datasets/ds000001");
  full.description = "Visual cortex Twelve subjects.";
  full.publisher = "OpenNeuro";
  full.doi = "10.18112/openneuro.ds000001.v1.0.0";
  full.license = "CC0";
  full.updated = "2021-02-03";
  full.size_bytes = 12345;
  full.popularity = 77;

  // A licence of exactly 100 characters is kept and one of 101 is dropped, but the record survives
  // either way. Without a Name, the id becomes the title.
  const std::string limit_license(100, 'L');
  Dataset bare = Dataset::new_("ds000002", "https://openneuro.org/datasets/ds000002");
  bare.publisher = "OpenNeuro";
  bare.license = limit_license;
  Dataset too_long = Dataset::new_("ds000003", "https://openneuro.org/datasets/ds000003");
  too_long.publisher = "OpenNeuro";

  const std::string at_limit = R"({"node": {"id": "ds000002", "latestSnapshot": {"description": {"License": ")" +
                               limit_license + R"("}}}})";
  const std::string beyond = R"({"node": {"id": "ds000003", "latestSnapshot": {"description": {"License": ")" +
                             std::string(101, 'L') + R"("}}}})";

  // An id is required, and an id containing a space gives no record.
  expect_mapped(openneuro_to_dataset, {
      {"every field",
       R"({"node": {"id": "ds000001", "analytics": {"downloads": 77},
           "latestSnapshot": {"created": "2021-02-03T04:05:06.000Z", "size": "12345",
             "readme": "# Visual cortex\n\nTwelve *subjects*.",
             "description": {"Name": "Visual cortex fMRI", "DatasetDOI": "doi:10.18112/openneuro.ds000001.v1.0.0",
                             "License": "CC0"}}}})",
       full},
      {"a licence of 100 characters, no name", at_limit.c_str(), bare},
      {"a licence of 101 characters", beyond.c_str(), too_long},
      {"no dataset id", R"({"node": {"latestSnapshot": {"description": {"Name": "T"}}}})", std::nullopt},
      {"an id with a space", R"({"node": {"id": "ds 1"}})", std::nullopt},
  });
}

// A null data member or a top-level array is a shape failure.
TEST(OpenneuroPage, NeedsDataDatasetsAndReadsTheNextCursor) {
  EXPECT_EQ(openneuro_page(json::parse(R"({"errors": [{"message": "x"}], "data": null})")).error(),
            FetchError::shape("no data.datasets"));
  EXPECT_EQ(openneuro_page(json::array()).error(), FetchError::shape("no data.datasets"));

  struct Case {
    const char* name;
    json page_info;
    std::optional<std::string> next;
  };
  // A numeric endCursor comes back as text, and hasNextPage must be the boolean true. The page's
  // records are read whatever its next cursor turns out to be.
  const Case cases[] = {
      {"a next page", next_page("c1"), "c1"},
      {"a numeric cursor", json{{"hasNextPage", true}, {"endCursor", 42}}, "42"},
      {"the last page", last_page(), std::nullopt},
      {"hasNextPage as a text", json{{"hasNextPage", "true"}, {"endCursor", "c1"}}, std::nullopt},
      {"no pageInfo", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto page = openneuro_page(datasets_page({"ds1", "ds2"}, c.page_info));
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->next, c.next);
    EXPECT_EQ(titles_of(page->records), (std::vector<std::string>{"ds1", "ds2"}));
  }
  // Edges that are empty, as an array or as an object, give no records rather than a failure.
  EXPECT_TRUE(openneuro_page(json::parse(R"({"data": {"datasets": {"edges": []}}})"))->records.empty());
  EXPECT_TRUE(openneuro_page(json::parse(R"({"data": {"datasets": {"edges": {}}}})"))->records.empty());
}

// The last page's "end" is never sent, so three requests go out, after null, c1 and c2.
TEST(OpenneuroListing, FollowsTheCursorWhileANextPageIsReported) {
  AdapterHarness harness;
  harness.push_json(datasets_page({"ds1", "ds2"}, next_page("c1")));
  harness.push_json(datasets_page({"ds3"}, next_page("c2")));
  harness.push_json(datasets_page({"ds4"}, last_page()));
  const auto records = list_openneuro(harness.ctx());
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"ds1", "ds2", "ds3", "ds4"}));
  EXPECT_EQ(sent_cursors(harness), (std::vector<json>{nullptr, "c1", "c2"}));
}

// hasNextPage true with no endCursor, or with an empty one, ends the listing after the first
// page's records.
TEST(OpenneuroListing, EndsAfterAPageWithoutAUsableCursor) {
  for (const json& page_info : {json{{"hasNextPage", true}}, json{{"hasNextPage", true}, {"endCursor", ""}}}) {
    AdapterHarness harness;
    harness.push_json(datasets_page({"ds1"}, page_info));
    harness.push_json(datasets_page({"ds2"}, last_page()));
    EXPECT_EQ(titles_of(*list_openneuro(harness.ctx())), std::vector<std::string>{"ds1"});
    EXPECT_EQ(harness.requests().size(), 1u);
  }
}

// The second page repeats "same", the cursor it was asked with, so its records are kept and the
// listing ends after two requests.
TEST(OpenneuroListing, ARepeatedCursorEndsAtOnce) {
  AdapterHarness harness;
  for (int i = 0; i < 5; ++i) harness.push_json(datasets_page({"ds" + std::to_string(i)}, next_page("same")));
  EXPECT_EQ(titles_of(*list_openneuro(harness.ctx())), (std::vector<std::string>{"ds0", "ds1"}));
  EXPECT_EQ(sent_cursors(harness), (std::vector<json>{nullptr, "same"}));
}

// Sixty-one pages are queued, each with a new cursor, and the sixty-first is left unanswered.
TEST(OpenneuroListing, StopsAtSixtyPages) {
  AdapterHarness harness;
  for (int i = 0; i < 61; ++i) {
    harness.push_json(datasets_page({"ds" + std::to_string(i)}, next_page(std::to_string(i))));
  }
  const auto records = list_openneuro(harness.ctx());
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(records->size(), 60u);
  EXPECT_EQ(harness.requests().size(), 60u);
  EXPECT_EQ(harness.unanswered(), 1u);
}

// With the flag already set, nothing is sent.
TEST(OpenneuroListing, TheStopFlagOrAFailingPageDropsEveryRecord) {
  AdapterHarness before;
  before.stop.store(true);
  EXPECT_EQ(list_openneuro(before.ctx()).error(), FetchError::stopped());
  EXPECT_TRUE(before.requests().empty());

  AdapterHarness during;
  // The records of the three pages read still give way to the stopped error, and no fourth request
  // is sent.
  for (int i = 0; i < 4; ++i) during.push_json(datasets_page({"ds"}, next_page(std::to_string(i))));
  during.stop_after(3);  // raised while page 3 is in flight: page 3 is still read
  EXPECT_EQ(list_openneuro(during.ctx()).error(), FetchError::stopped());
  EXPECT_EQ(during.requests().size(), 3u);

  // The first page's ds1 is dropped once the second page has no data.datasets.
  AdapterHarness failing;
  failing.push_json(datasets_page({"ds1"}, next_page("c1")));
  failing.push_json(json::parse(R"({"errors": [{"message": "boom"}], "data": null})"));
  EXPECT_EQ(list_openneuro(failing.ctx()).error(), FetchError::shape("no data.datasets"));
}

}  // namespace
}  // namespace vlk
