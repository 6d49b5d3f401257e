/*
 * Tests for the Zenodo adapter: the per-page request, the record mapper, and search_zenodo's
 * paging. Paging asks with pages of at most 25. It stops at the requested count, at a page without
 * a next link, or when the stop flag is up. Items the mapper skips do not count toward the total.
 * After an HTTP 500 on a query containing search-syntax characters, the whole paging runs once
 * more from page 1 with those characters escaped. Any other failure ends the search at once.
 */
#include "sources/zenodo.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

TEST(ZenodoRequest, AsksForDatasetsByPage) {
  AdapterHarness harness;
  expect_request(build_zenodo_request(harness.agent(), "ocean heat", 25, 2),
                 {.url = "https://zenodo.org/api/records",
                  .query = {{"q", "ocean heat"}, {"type", "dataset"}, {"size", "25"}, {"page", "2"}}});
}

TEST(ZenodoMapper, BuildsTheRecord) {
  Dataset full = Dataset::new_("Ocean heat", "https://zenodo.org/records/77");
  full.description = "Heat in the upper ocean.";
  full.doi = "10.5281/zenodo.77";
  full.publisher = "Doe, Jane";
  full.license = "cc-by-4.0";
  full.updated = "2024-05-06";
  full.size_bytes = 300;
  full.popularity = 12;
  // The concept DOI becomes an alias with its case kept, while the record's own DOI is lowered.
  full.aliases = {"10.5281/ZENODO.70"};

  Dataset from_id = Dataset::new_("By id", "https://zenodo.org/records/123");
  Dataset no_sizes = Dataset::new_("No sizes", "https://zenodo.org/records/5");

  // In the full case, the sizes 100 and text "200" add to 300, and the file without a size adds
  // nothing. Only the first creator becomes publisher. HTML tags are stripped from the
  // description, the timestamp is cut to its date, and unique_downloads becomes popularity.
  expect_mapped(zenodo_to_dataset, {
      {"every field",
       R"({"id": 77, "doi": "10.5281/ZENODO.77", "conceptdoi": "10.5281/ZENODO.70",
           "updated": "2024-05-06T08:09:10.123456+00:00",
           "links": {"self_html": "https://zenodo.org/records/77"},
           "files": [{"size": 100}, {"key": "readme"}, {"size": "200"}],
           "stats": {"unique_downloads": 12},
           "metadata": {"title": "Ocean heat", "description": "<p>Heat in the upper ocean.</p>",
                        "creators": [{"name": "Doe, Jane"}, {"name": "Roe"}], "license": {"id": "cc-by-4.0"}}})",
       full},
      {"landing page from the id", R"({"id": 123, "metadata": {"title": "By id"}})", from_id},
      {"files without sizes", R"({"id": "5", "files": [{"key": "a"}], "metadata": {"title": "No sizes"}})",
       no_sizes},
      {"no metadata", R"({"id": 1, "title": "T"})", std::nullopt},
      {"no title", R"({"id": 1, "metadata": {"title": "  "}})", std::nullopt},
      {"no link and no id", R"({"metadata": {"title": "T"}})", std::nullopt},
      {"a link with a space", R"({"links": {"self_html": "https://zenodo.org/a b"}, "metadata": {"title": "T"}})",
       std::nullopt},
      {"not an object", R"("record")", std::nullopt},
  });
}

// The first size is the largest uint64, so adding 5 would wrap around. The expected total stays at
// the maximum instead.
TEST(ZenodoMapper, FileSizesSaturate) {
  const auto mapped = zenodo_to_dataset(json::parse(
      R"({"id": 1, "files": [{"size": 18446744073709551615}, {"size": 5}], "metadata": {"title": "Big"}})"));
  ASSERT_TRUE(mapped.has_value());
  EXPECT_EQ(mapped->size_bytes, std::numeric_limits<std::uint64_t>::max());
}

// Each page here yields one record, so the count alone bounds the pages. The page count is the
// count divided by 25 and rounded up: 10 gives 1, 26 gives 2, and 100 gives 4. For 26, page 1 asks
// 25 and gets one record, leaving 25 missing, so page 2 asks 25.
TEST(ZenodoSearch, PageSizesAndPageCountsFollowTheCount) {
  struct Case {
    std::uint64_t per_source;
    std::vector<std::string> sizes;  // one per request made
  };
  const Case cases[] = {{10, {"10"}}, {26, {"25", "25"}}, {100, {"25", "25", "25", "25"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.per_source);
    AdapterHarness harness;
    // Every page yields one record and offers a next page: only the page
    // count ends the paging.
    for (int i = 0; i < 6; ++i) harness.push_json(hits_page({"r"}));
    ASSERT_TRUE(search_zenodo(harness.ctx(), "ocean", c.per_source).has_value());
    EXPECT_EQ(harness.sent_values("size"), c.sizes);
    EXPECT_EQ(url_path_of(harness.requests()[0].url), "https://zenodo.org/api/records");
  }
}

// Even with the stop flag already up, a count of zero returns an empty success and sends no
// request.
TEST(ZenodoSearch, ACountOfZeroAsksNothing) {
  AdapterHarness harness;
  harness.stop.store(true);
  EXPECT_TRUE(search_zenodo(harness.ctx(), "ocean", 0)->empty());
  EXPECT_TRUE(harness.requests().empty());
}

// Page 1 gives 25 records, and page 2 supplies the missing 5. The leading item without metadata on
// page 2 is skipped and not counted, so the last record kept is p2-e rather than p2-d.
TEST(ZenodoSearch, LaterPagesTakeOnlyTheMissingCountAndSkippedRecordsDoNotCount) {
  AdapterHarness harness;
  std::vector<std::string> first(25);
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = "p1-" + std::to_string(i);
  harness.push_json(hits_page(first));
  json second = hits_page({"p2-a", "p2-b", "p2-c", "p2-d", "p2-e", "p2-f"});
  second["hits"]["hits"].insert(second["hits"]["hits"].begin(), json{{"id", 9}});  // skipped: no metadata
  harness.push_json(second);
  const auto records = search_zenodo(harness.ctx(), "ocean", 30);
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 30u);
  EXPECT_EQ(records->back().title, "p2-e");
  EXPECT_EQ(harness.sent_values("page"), (std::vector<std::string>{"1", "2"}));
}

// One page without a next link ends the search even though 50 were asked. A page whose only item
// is skipped still offers a next page, so a second request follows.
TEST(ZenodoSearch, EndsWithoutANextLinkAndGoesOnPastAnEmptyPage) {
  AdapterHarness last;
  last.push_json(hits_page({"a"}, false));
  EXPECT_EQ(titles_of(*search_zenodo(last.ctx(), "ocean", 50)), std::vector<std::string>{"a"});
  EXPECT_EQ(last.requests().size(), 1u);

  AdapterHarness empty_page;
  json skipped_only = hits_page({});
  skipped_only["hits"]["hits"].push_back(json{{"id", 3}});
  empty_page.push_json(skipped_only);
  empty_page.push_json(hits_page({"b"}, false));
  EXPECT_EQ(titles_of(*search_zenodo(empty_page.ctx(), "ocean", 50)), std::vector<std::string>{"b"});
  EXPECT_EQ(empty_page.requests().size(), 2u);
}

// hits.hits missing is a shape error, but hits.hits present as null reads as no hits.
TEST(ZenodoSearch, MissingHitsIsAShapeFailureAndNonArrayHitsAreEmpty) {
  AdapterHarness missing;
  missing.push_json(json{{"hits", json::object()}});
  EXPECT_EQ(search_zenodo(missing.ctx(), "ocean", 10).error(), FetchError::shape("no hits.hits"));

  AdapterHarness not_list;
  not_list.push_json(json{{"hits", {{"hits", nullptr}}}});
  EXPECT_TRUE(search_zenodo(not_list.ctx(), "ocean", 10)->empty());
}

TEST(ZenodoSearch, ReadsTheStopFlagBeforeEveryPageTheFirstIncluded) {
  AdapterHarness before;
  before.stop.store(true);
  EXPECT_EQ(search_zenodo(before.ctx(), "ocean", 10).error(), FetchError::stopped());
  EXPECT_TRUE(before.requests().empty());

  expect_stops_after_first_page(search_zenodo, "ocean", 50, hits_page({"a"}));
}

// Page 1 of the first run succeeds and page 2 answers 500. The escaped query then starts again at
// page 1, and the first run's record is dropped. The colon and both parentheses gain a backslash,
// while the non-ASCII bytes are kept as they are.
TEST(ZenodoSearch, AHttp500RunsThePagingAgainWithTheSyntaxEscaped) {
  AdapterHarness harness;
  harness.push_json(hits_page({"first-run"}));
  harness.push_status(500);
  harness.push_json(hits_page({"second-run"}, false));
  const auto records = search_zenodo(harness.ctx(), "title:(caf\xC3\xA9)", 50);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), std::vector<std::string>{"second-run"});
  EXPECT_EQ(harness.sent_values("q"), (std::vector<std::string>{"title:(caf\xC3\xA9)", "title:(caf\xC3\xA9)",
                                                                 "title\\:\\(caf\xC3\xA9\\)"}));
  EXPECT_EQ(harness.sent_values("page"), (std::vector<std::string>{"1", "2", "1"}));
}

TEST(ZenodoSearch, NoRetryWithoutSyntaxCharactersOrForOtherFailures) {
  // No syntax characters means a 500 is final. A 400 is final even with syntax characters.
  expect_fails_at_once(search_zenodo, "ocean temperature", 500);
  expect_fails_at_once(search_zenodo, "title:(ocean)", 400);

  AdapterHarness twice;  // the second run's outcome stands; there is no third
  twice.push_status(500);
  twice.push_status(500);
  EXPECT_EQ(search_zenodo(twice.ctx(), "a:b", 10).error(), FetchError::status(500));
  EXPECT_EQ(twice.requests().size(), 2u);
}

}  // namespace
}  // namespace vlk
