/*
 * Checks the DataCite adapter: the request it builds, the mapping of one DOI record into a
 * Dataset, the reading of the data array, and the paged search with its retry. Search asks for
 * pages of twice the count, at most five of them, takes from later pages only what is still
 * missing, and stops at a page without a next link. A 400 or 500 on the first page makes it start
 * over once with a simplified query. The canned pages come from data_page, which builds on the
 * shared page_answer helper.
 */
#include "sources/datacite.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "build_info.hpp"
#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

json doi_record(std::string title, std::string doi) {
  // A minimal record: the DOI, one title and a URL ending in the title.
  return {{"attributes", {{"doi", doi}, {"titles", {{{"title", title}}}}, {"url", "https://example.org/" + title}}}};
}

// One page of records titled by `titles`, with a next link when `next`.
json data_page(const std::vector<std::string>& titles, bool next = true) {
  json records = json::array();
  for (const auto& title : titles) records.push_back(doi_record(title, "10.1234/" + title));
  // The path and next flag go to page_answer; a page built with next false carries no next link,
  // which ends paging.
  return page_answer("/data", records, next);
}

TEST(DataciteRequest, AsksForDatasetsByRelevanceWithTheContactAddress) {
  AdapterHarness harness;
  // Page size 20 and page number 3 pass straight through; affiliation false and the contact
  // address from build_info are sent as well.
  expect_request(build_datacite_request(harness.agent(), "ocean heat", 20, 3),
                 {.url = "https://api.datacite.org/dois",
                  .query = {{"query", "ocean heat"},
                            {"resource-type-id", "dataset"},
                            {"sort", "relevance"},
                            {"page[size]", "20"},
                            {"page[number]", "3"},
                            {"affiliation", "false"},
                            {"mailto", PROJECT_CONTACT}}});

  harness.push_json(data_page({}, false));
  ASSERT_TRUE(search_datacite(harness.ctx(), "ocean heat", 10).has_value());
  const auto sent = harness.requests();
  ASSERT_EQ(sent.size(), 1u);
  // Only Accept is sent as a header; the contact address travels in the mailto parameter.
  EXPECT_EQ(sent[0].headers, (HeaderList{{"Accept", "application/json"}}));
}

TEST(DataciteMapper, BuildsTheRecordFromTheAttributes) {
  // Expected full record: the license is the rights text of the first rightsList entry that has
  // any, the aliases are the relations of exact type IsVersionOf that hold a DOI, reduced from
  // links and lowercased, and downloadCount 42 becomes popularity.
  Dataset full = Dataset::new_("Ocean heat content", "https://data.example.org/ohc");
  full.description = "The abstract text.";
  full.publisher = "NOAA";
  full.doi = "10.5281/zenodo.123";
  full.license = "CC BY 4.0";
  full.updated = "2024-03-01";
  full.popularity = 42;
  full.aliases = {"10.5281/zenodo.100", "10.5281/zenodo.99"};

  // With no url the address is the resolver link for the DOI as written, while the doi field is
  // lowercased; rightsIdentifier wins over rights in the same entry, zero downloads leave
  // popularity unset, and lacking an Abstract the first description is taken.
  Dataset bare = Dataset::new_("Heat", "https://doi.org/10.5281/ZENODO.7");
  bare.description = "First of two.";
  bare.publisher = "Zenodo";
  bare.doi = "10.5281/zenodo.7";
  bare.license = "cc-by-4.0";

  // Tags are stripped from the first title and the chosen description. Records are rejected for
  // the crystal-structure client id, for a GBIF download DOI in any letter case, for a missing
  // title, DOI or attributes, for a URL failing the URL check, and when the record is not an
  // object.
  expect_mapped(datacite_to_dataset, {
      {"every field",
       R"({"id": "10.5281/zenodo.123", "relationships": {"client": {"data": {"id": "cern.zenodo"}}},
           "attributes": {"doi": "10.5281/ZENODO.123", "url": "https://data.example.org/ohc",
             "titles": [{"title": "Ocean <b>heat</b> content"}, {"title": "second"}],
             "descriptions": [{"description": "Other text", "descriptionType": "Other"},
                              {"description": "The <i>abstract</i> text.", "descriptionType": "Abstract"}],
             "publisher": {"name": "NOAA"},
             "rightsList": [{}, {"rights": "CC BY 4.0"}, {"rightsIdentifier": "later"}],
             "updated": "2024-03-01T10:00:00Z", "downloadCount": 42,
             "relatedIdentifiers": [
               {"relatedIdentifier": "10.5281/zenodo.100", "relationType": "IsVersionOf"},
               {"relatedIdentifier": "10.5281/zenodo.101", "relationType": "IsPartOf"},
               {"relatedIdentifier": "not a doi", "relationType": "IsVersionOf"},
               {"relatedIdentifier": "https://doi.org/10.5281/Zenodo.99", "relationType": "IsVersionOf"},
               {"relatedIdentifier": "10.5281/zenodo.98", "relationType": "isversionof"}]}})",
       full},
      {"no url, no abstract, zero downloads",
       R"({"attributes": {"doi": "10.5281/ZENODO.7", "titles": [{"title": "Heat"}],
             "descriptions": [{"description": "First of two.", "descriptionType": "Methods"},
                              {"description": "Second.", "descriptionType": "Other"}],
             "publisher": "Zenodo", "rightsList": [{"rights": "CC BY", "rightsIdentifier": "cc-by-4.0"}],
             "downloadCount": 0}})",
       bare},
      {"the crystal-structure client",
       R"({"relationships": {"client": {"data": {"id": "ccdc.csd"}}},
           "attributes": {"doi": "10.5517/x", "titles": [{"title": "Crystal"}], "url": "https://x.org"}})",
       std::nullopt},
      {"a GBIF download DOI in any case",
       R"({"attributes": {"doi": "10.15468/DL.ab12cd", "titles": [{"title": "Download"}], "url": "https://x.org"}})",
       std::nullopt},
      {"no title", R"({"attributes": {"doi": "10.1234/x", "titles": [], "url": "https://x.org"}})", std::nullopt},
      {"no doi", R"({"attributes": {"titles": [{"title": "T"}], "url": "https://x.org"}})", std::nullopt},
      {"no attributes", R"({"doi": "10.1234/x", "titles": [{"title": "T"}]})", std::nullopt},
      {"a url with a space",
       R"({"attributes": {"doi": "10.1234/x", "titles": [{"title": "T"}], "url": "https://x.org/a b"}})",
       std::nullopt},
      {"not an object", R"(["10.1234/x"])", std::nullopt},
  });
}

TEST(DataciteMapper, TheChosenDescriptionElementWithoutTextGivesNone) {
  const json record = json::parse(R"({"attributes": {"doi": "10.1234/x", "titles": [{"title": "T"}],
      "url": "https://x.org", "descriptions": [{"descriptionType": "Abstract"}, {"description": "other"}]}})");
  // The Abstract entry is chosen even though it has no text, and the mapper then leaves the
  // description empty instead of moving on to the other entry.
  const auto mapped = datacite_to_dataset(record);
  ASSERT_TRUE(mapped.has_value());
  EXPECT_FALSE(mapped->description.has_value());
}

TEST(DataciteReadData, NeedsADataMemberAndStopsAtTheLimit) {
  EXPECT_EQ(datacite_read_data(json::parse(R"({"links": {}})"), 5).error(), FetchError::shape("no data array"));
  EXPECT_EQ(datacite_read_data(json::parse("[]"), 5).error(), FetchError::shape("no data array"));
  // A data member that is an object or null gives an empty list; only a missing member or a body
  // that is no object is a shape error.
  EXPECT_TRUE(datacite_read_data(json::parse(R"({"data": {"id": 1}})"), 5)->empty());
  EXPECT_TRUE(datacite_read_data(json::parse(R"({"data": null})"), 5)->empty());
  EXPECT_EQ(titles_of(*datacite_read_data(data_page({"a", "b", "c"}), 2)), (std::vector<std::string>{"a", "b"}));
}

TEST(DataciteSearch, PagesUntilEnoughAtMostFivePagesOfTwiceTheCount) {
  AdapterHarness harness;
  for (const char* title : {"a", "b", "c", "d", "e", "f"}) harness.push_json(data_page({title}));
  const auto records = search_datacite(harness.ctx(), "ocean heat", 10);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  // Each page of twenty asked brings one record, so the five-page cap ends the search with five of
  // the ten wanted; the sixth canned page is never asked for.
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(harness.sent_values("page[number]"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(harness.sent_values("page[size]"), (std::vector<std::string>(5, "20")));
  EXPECT_EQ(url_path_of(harness.requests()[0].url), "https://api.datacite.org/dois");
}

TEST(DataciteSearch, LaterPagesTakeOnlyTheMissingCount) {
  AdapterHarness harness;
  harness.push_json(data_page({"a", "b"}));
  harness.push_json(data_page({"c", "d", "e"}));
  // Asking for three, the second page's three records are cut to the one still missing, and no
  // third page is asked for.
  const auto records = search_datacite(harness.ctx(), "ocean", 3);
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(harness.requests().size(), 2u);
}

TEST(DataciteSearch, EndsAfterOnePageWithoutANextLinkOrForACountOfZero) {
  AdapterHarness harness;
  harness.push_json(data_page({"a"}, false));
  EXPECT_EQ(titles_of(*search_datacite(harness.ctx(), "ocean", 10)), std::vector<std::string>{"a"});
  EXPECT_EQ(harness.requests().size(), 1u);

  expect_zero_count_asks_for_one(search_datacite, data_page({"a"}), "page[size]");
}

TEST(DataciteSearch, TheStopFlagOrAFailureOnALaterPageDropsEverything) {
  expect_stops_after_first_page(search_datacite, "ocean", 10, data_page({"a"}));

  AdapterHarness failing;
  failing.push_json(data_page({"a"}));
  failing.push_status(502);
  // A failure on page two discards page one's record and returns only the error.
  EXPECT_EQ(search_datacite(failing.ctx(), "ocean", 10).error(), FetchError::status(502));

  AdapterHarness shapeless;
  shapeless.push_json(data_page({"a"}));
  shapeless.push_json(json{{"errors", json::array()}});
  EXPECT_EQ(search_datacite(shapeless.ctx(), "ocean", 10).error(), FetchError::shape("no data array"));
}

TEST(DataciteSearch, AsksPageOneAgainWithTheSimplifiedQueryAfter400Or500) {
  for (const std::uint16_t status : {400, 500}) {
    SCOPED_TRACE(status);
    AdapterHarness harness;
    harness.push_status(status);
    harness.push_json(data_page({"a"}));
    harness.push_json(data_page({"b"}, false));
    // A 400 or 500 on page one starts over at page one with a simplified query, here lowercased
    // with its punctuation turned into spaces and runs of spaces collapsed, and later pages keep
    // that simplified query.
    const auto records = search_datacite(harness.ctx(), "title:(ocean) AND [heat]", 10);
    ASSERT_TRUE(records.has_value()) << records.error().fmt();
    EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"a", "b"}));
    const std::string simplified = "title ocean and heat";
    EXPECT_EQ(harness.sent_values("query"),
              (std::vector<std::string>{"title:(ocean) AND [heat]", simplified, simplified}));
    EXPECT_EQ(harness.sent_values("page[number]"), (std::vector<std::string>{"1", "1", "2"}));
  }
}

TEST(DataciteSearch, KeepsTheFirstFailureWhenSimplifyingChangesNothingOrTheStatusIsAnother) {
  // Each call expects the first failure back with no second request: plain words simplify to
  // themselves, and 503 is not one of the statuses that lead to a retry.
  expect_fails_at_once(search_datacite, "ocean heat", 400);
  expect_fails_at_once(search_datacite, "(*)", 500);
  expect_fails_at_once(search_datacite, "title:ocean", 503);
  // The simplified request decides; a failure on a later page is not retried.
  AdapterHarness twice;
  twice.push_status(400);
  twice.push_status(500);
  // The retried request's 500 is returned, not the first 400, and no third request is made.
  EXPECT_EQ(search_datacite(twice.ctx(), "a:b", 10).error(), FetchError::status(500));
  EXPECT_EQ(twice.requests().size(), 2u);

  AdapterHarness later;
  later.push_json(data_page({"a"}));
  later.push_status(400);
  // A 400 on page two comes back as is; only page one leads to the simplified retry.
  EXPECT_EQ(search_datacite(later.ctx(), "a:b", 10).error(), FetchError::status(400));
  EXPECT_EQ(later.requests().size(), 2u);
}

}  // namespace
}  // namespace vlk
