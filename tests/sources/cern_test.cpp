/*
 * Checks the CERN Open Data adapter. The search asks for dataset records in pages of ten and
 * follows next links until the count is reached. From the final page it takes only as many hits as
 * are still missing. A failing first page is asked again once with a simplified query, which later
 * pages keep. The stop flag or a failure on any later page discards everything gathered.
 */
#include "sources/cern.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

TEST(CernRequest, AsksForDatasetRecordsByPage) {
  AdapterHarness harness;
  expect_request(build_cern_request(harness.agent(), "higgs", 10, 2),
                 {.url = "https://opendata.cern.ch/api/records/",
                  .query = {{"q", "higgs"}, {"type", "Dataset"}, {"size", "10"}, {"page", "2"}}});
}

TEST(CernMapper, BuildsTheRecordPageAndFields) {
  Dataset full = Dataset::new_("CMS open data", "https://opendata.cern.ch/record/1234");
  full.description = "Collision data.";
  full.publisher = "CERN CMS";
  full.doi = "10.7483/opendata.cms.abcd";
  full.license = "CC0";
  full.updated = "2017";
  full.size_bytes = 5000;

  Dataset single = Dataset::new_("Single", "https://opendata.cern.ch/record/99");
  single.publisher = "CERN ATLAS";

  // The record id comes from recid, or else the hit's id. The DOI is lowercased, only the first
  // experiment is named after "CERN ", and the HTML is stripped from the abstract.
  expect_mapped(cern_to_dataset, {
      {"every field",
       R"({"id": "9", "metadata": {"recid": "1234", "title": "CMS open data",
           "abstract": {"description": "<p>Collision data.</p>"}, "doi": "10.7483/OPENDATA.CMS.ABCD",
           "experiment": ["CMS", "ALICE"], "license": {"attribution": "CC0"}, "date_published": "2017",
           "distribution": {"size": 5000}}})",
       full},
      {"the hit's id and a single experiment",
       R"({"id": 99, "metadata": {"title": "Single", "experiment": "ATLAS"}})", single},
      {"no record id", R"({"metadata": {"title": "No id"}})", std::nullopt},
      {"no title", R"({"id": "1", "metadata": {"recid": 1}})", std::nullopt},
      {"no metadata", R"({"id": "1", "title": "T"})", std::nullopt},
      {"not an object", "17", std::nullopt},
  });
}

TEST(CernHits, NeedsHitsHitsAndStopsAtTheLimit) {
  // A missing hits.hits is a shape failure, but a non-list value there counts as no hits. The
  // limit cuts the page to its first two titles.
  EXPECT_EQ(cern_hits(json::parse(R"({"hits": {"total": 0}})"), 5).error(), FetchError::shape("no hits.hits"));
  EXPECT_TRUE(cern_hits(json::parse(R"({"hits": {"hits": {}}})"), 5)->empty());
  EXPECT_EQ(titles_of(*cern_hits(hits_page({"a", "b", "c"}), 2)), (std::vector<std::string>{"a", "b"}));
}

TEST(CernSearch, PagesOfTenUpToTheCount) {
  struct Case {
    std::uint64_t per_source;
    std::vector<std::string> sizes;
  };
  // Every page asks for 10 except when fewer are wanted. For 25, each canned page yields one
  // record and a next link, so three pages are fetched. A count of 0 still sends size 1, and
  // min(0, 1) = 0 records are kept.
  const Case cases[] = {{7, {"7"}}, {10, {"10"}}, {25, {"10", "10", "10"}}, {0, {"1"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.per_source);
    AdapterHarness harness;
    for (int i = 0; i < 5; ++i) harness.push_json(hits_page({"r"}));
    const auto records = search_cern(harness.ctx(), "higgs", c.per_source);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(harness.sent_values("size"), c.sizes);
    EXPECT_EQ(records->size(), std::min<std::uint64_t>(c.per_source, c.sizes.size()));
    EXPECT_EQ(url_path_of(harness.requests()[0].url), "https://opendata.cern.ch/api/records/");
  }
}

// Without a next link the search ends after one page, even though 24 more were wanted.
TEST(CernSearch, EndsWithoutANextLinkAndTakesOnlyTheMissingCount) {
  AdapterHarness last;
  last.push_json(hits_page({"a"}, false));
  EXPECT_EQ(titles_of(*search_cern(last.ctx(), "higgs", 25)), std::vector<std::string>{"a"});
  EXPECT_EQ(last.requests().size(), 1u);

  AdapterHarness more;
  more.push_json(hits_page({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
  more.push_json(hits_page({"k", "l", "m"}));
  // Page 1 gives 10 records. Of page 2's 3, only the 2 still missing are taken, which makes 12.
  EXPECT_EQ(search_cern(more.ctx(), "higgs", 12)->size(), 12u);
  EXPECT_EQ(more.sent_values("page"), (std::vector<std::string>{"1", "2"}));
}

TEST(CernSearch, TheStopFlagOrAFailureOnALaterPageDropsEverything) {
  // The shared check covers the stop flag raised between pages.
  expect_stops_after_first_page(search_cern, "higgs", 25, hits_page({"a"}));

  AdapterHarness shapeless;
  shapeless.push_json(hits_page({"a"}));
  shapeless.push_json(json{{"hits", json::object()}});
  // A later page missing its hits loses the records already read from page 1.
  EXPECT_EQ(search_cern(shapeless.ctx(), "higgs", 25).error(), FetchError::shape("no hits.hits"));

  AdapterHarness single;  // one request needs no stop test
  // The stop flag is checked only before a further page, so a single-page search still returns its
  // record.
  single.stop.store(true);
  single.push_json(hits_page({"a"}));
  EXPECT_EQ(titles_of(*search_cern(single.ctx(), "higgs", 10)), std::vector<std::string>{"a"});
}

TEST(CernSearch, AsksPageOneAgainWithTheSimplifiedQueryAndKeepsItForLaterPages) {
  AdapterHarness harness;
  harness.push_status(500);
  harness.push_json(hits_page({"a"}));
  harness.push_json(hits_page({"b"}, false));
  // The 500 on page 1 leads to a second page 1 request, with punctuation replaced by spaces. Page
  // 2 keeps that simplified query and ends the search with no next link.
  const auto records = search_cern(harness.ctx(), "cms/open:data", 20);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(harness.sent_values("q"), (std::vector<std::string>{"cms/open:data", "cms open data", "cms open data"}));
  EXPECT_EQ(harness.sent_values("page"), (std::vector<std::string>{"1", "1", "2"}));

  // A 400 for a query with nothing to simplify, and a 404 even with punctuation, are checked with
  // expect_fails_at_once.
  expect_fails_at_once(search_cern, "higgs boson", 400);
  expect_fails_at_once(search_cern, "higgs:boson", 404);
}

}  // namespace
}  // namespace vlk
