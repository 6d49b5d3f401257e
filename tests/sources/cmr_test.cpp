/*
 * Checks the NASA CMR collections adapter: the request it builds, how the user's query becomes the
 * keyword parameter, the page-size clamp, the mapping of one UMM item into a Dataset, and how
 * search reads the items array. Request tests look at both the built Request and the URL and
 * headers actually sent, where an Accept header follows the Client-Id one. Mapper cases spell out
 * which data centre becomes the publisher and which date becomes updated.
 */
#include "sources/cmr.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

TEST(CmrRequest, AsksForUmmCollectionsNamingTheClient) {
  AdapterHarness harness;
  expect_request(build_cmr_request(harness.agent(), "sea ice", 10),
                 {.url = "https://cmr.earthdata.nasa.gov/search/collections.umm_json",
                  .query = {{"keyword", "sea ice"}, {"page_size", "10"}},
                  .headers = {{"Client-Id", "velkaris"}}});

  harness.push_json(json{{"items", json::array()}});
  ASSERT_TRUE(search_cmr(harness.ctx(), "sea ice", 10).has_value());
  const auto sent = harness.requests();
  ASSERT_EQ(sent.size(), 1u);
  // The space in the keyword is percent-encoded as %20 in the sent URL.
  EXPECT_EQ(sent[0].url, "https://cmr.earthdata.nasa.gov/search/collections.umm_json?keyword=sea%20ice&page_size=10");
  // Header order matters for this comparison: Client-Id from the builder comes first and Accept is
  // appended after it.
  EXPECT_EQ(sent[0].headers, (HeaderList{{"Client-Id", "velkaris"}, {"Accept", "application/json"}}));
}

TEST(CmrRequest, KeepsOneQuotedPhraseAndBlanksEveryOtherQuote) {
  struct Case {
    const char* query;
    const char* keyword;
  };
  // Quotes survive only when the trimmed query holds exactly two quotes, one at each end;
  // otherwise every quote turns into a space and the spaces around it stay, so a "b" c" becomes a,
  // two spaces, b, two spaces, c and a trailing space.
  const Case cases[] = {
      {"\"sea ice\"", "\"sea ice\""},      // one phrase, quotes kept
      {"  \"sea ice\"\t", "\"sea ice\""},  // trimmed first
      {"\"\"", "\"\""},                    // an empty phrase is still one phrase
      {"\"sea ice", " sea ice"},           // a quote only at the start: its space stays
      {"\"a\" \"b\"", " a   b "},          // two phrases are not one
      {"a \"b\" c\"", "a  b  c "},         // three quotes
      {"\"", " "},                         // a lone quote
      {"   ", ""},                         // nothing but white space
      {"ice", "ice"},
  };
  for (const auto& c : cases) EXPECT_EQ(cmr_keyword(c.query), c.keyword) << c.query;
}

TEST(CmrRequest, ClampsThePageSizeButKeepsThePerSourceBound) {
  AdapterHarness big;
  big.push_json(json{{"items", json::array()}});
  // A request for 5000 is sent as page_size 2000.
  ASSERT_TRUE(search_cmr(big.ctx(), "ice", 5000).has_value());
  EXPECT_EQ(big.sent_values("page_size"), std::vector<std::string>{"2000"});

  const json one_item = json::parse(R"({"items": [{"meta": {"concept-id": "C1"}, "umm": {"EntryTitle": "Ice"}}]})");
  // A one-item answer is enough for the shared zero-count check on page_size.
  expect_zero_count_asks_for_one(search_cmr, one_item, "page_size");
}

TEST(CmrMapper, BuildsTheConceptPageWithItsCentreAndDate) {
  Dataset full = Dataset::new_("MODIS sea ice", "https://cmr.earthdata.nasa.gov/search/concepts/C123-NSIDC.html");
  full.description = "Daily sea ice extent.";
  full.doi = "10.5067/modis/mod29.061";
  full.publisher = "NSIDC";
  full.updated = "2021-05-06";

  // Builds the minimal mapped record for concept C1 titled T, setting publisher and updated only
  // when given, so each case states just the fields it expects.
  const auto with = [](const char* publisher, const char* updated) {
    Dataset d = Dataset::new_("T", "https://cmr.earthdata.nasa.gov/search/concepts/C1.html");
    if (publisher != nullptr) d.publisher = publisher;
    if (updated != nullptr) d.updated = updated;
    return d;
  };

  // The publisher is the ShortName of the first centre whose Roles holds the exact text ARCHIVER,
  // else of the first centre; an archiver without ShortName leaves it empty instead of falling
  // back. Updated comes from the first object in DataDates of exact type UPDATE, cut to its date;
  // when that entry lacks a Date, or no UPDATE exists, the revision-date is used. The concept id
  // builds the page address and must pass the URL check.
  expect_mapped(cmr_to_dataset, {
      {"the archiver is the second centre, the UPDATE date after a CREATE",
       R"({"meta": {"concept-id": "C123-NSIDC", "revision-date": "2024-01-01T00:00:00Z"},
           "umm": {"EntryTitle": "MODIS sea ice", "Abstract": "<p>Daily sea ice extent.</p>",
                   "DOI": {"DOI": "10.5067/MODIS/MOD29.061"},
                   "DataCenters": [{"Roles": ["DISTRIBUTOR"], "ShortName": "NASA/DAAC"},
                                   {"Roles": ["ARCHIVER", "DISTRIBUTOR"], "ShortName": "NSIDC"}],
                   "DataDates": [{"Type": "CREATE", "Date": "2000-01-01"},
                                 {"Type": "UPDATE", "Date": "2021-05-06T12:00:00.000Z"}]}})",
       full},
      {"no archiver: the first centre; no dates: the revision date",
       R"({"meta": {"concept-id": "C1", "revision-date": "2024-01-02T00:00:00Z"},
           "umm": {"EntryTitle": "T", "DataCenters": [{"Roles": ["PROCESSOR"], "ShortName": "First"},
                                                      {"Roles": ["DISTRIBUTOR"], "ShortName": "Second"}]}})",
       with("First", "2024-01-02")},
      {"a role in lower case does not count, nor does a role that is no text",
       R"({"meta": {"concept-id": "C1"},
           "umm": {"EntryTitle": "T", "DataCenters": [{"Roles": ["DISTRIBUTOR"], "ShortName": "First"},
                                                      {"Roles": ["archiver", 7], "ShortName": "Lower"}]}})",
       with("First", nullptr)},
      {"the archiver without a short name leaves no publisher",
       R"({"meta": {"concept-id": "C1"},
           "umm": {"EntryTitle": "T", "DataCenters": [{"Roles": ["DISTRIBUTOR"], "ShortName": "First"},
                                                      {"Roles": ["ARCHIVER"]}]}})",
       with(nullptr, nullptr)},
      {"an UPDATE without a date gives the revision date, even before a second UPDATE",
       R"({"meta": {"concept-id": "C1", "revision-date": "2019-09-09"},
           "umm": {"EntryTitle": "T", "DataCenters": [],
                   "DataDates": [7, {"Type": "update", "Date": "2001-01-01"}, {"Type": "UPDATE"},
                                 {"Type": "UPDATE", "Date": "2002-02-02"}]}})",
       with(nullptr, "2019-09-09")},
      {"no concept id", R"({"meta": {}, "umm": {"EntryTitle": "T"}})", std::nullopt},
      {"no title", R"({"meta": {"concept-id": "C1"}, "umm": {"EntryTitle": "  "}})", std::nullopt},
      {"a concept id with a space fails the URL test",
       R"({"meta": {"concept-id": "C 1"}, "umm": {"EntryTitle": "T"}})", std::nullopt},
  });
}

TEST(CmrSearch, NeedsItemsAndStopsAtTheBound) {
  AdapterHarness missing;
  missing.push_json(json{{"feed", json::object()}});
  // An answer with no items member is a shape error.
  EXPECT_EQ(search_cmr(missing.ctx(), "ice", 10).error(), FetchError::shape("no items"));

  AdapterHarness null_items;
  null_items.push_json(json{{"items", nullptr}});
  // A null items member reads as an empty list, not an error.
  EXPECT_TRUE(search_cmr(null_items.ctx(), "ice", 10)->empty());

  AdapterHarness three;
  three.push_json(json::parse(R"({"items": [
      {"meta": {"concept-id": "C1"}, "umm": {"EntryTitle": "a"}},
      {"meta": {}, "umm": {"EntryTitle": "skipped"}},
      {"meta": {"concept-id": "C3"}, "umm": {"EntryTitle": "b"}},
      {"meta": {"concept-id": "C4"}, "umm": {"EntryTitle": "c"}}]})"));
  // The item without a concept id is skipped and does not count toward the bound of two, so a and
  // b come back and c is left out.
  EXPECT_EQ(titles_of(*search_cmr(three.ctx(), "ice", 2)), (std::vector<std::string>{"a", "b"}));

  expect_fails_at_once(search_cmr, "ice", 500);
}

}  // namespace
}  // namespace vlk
