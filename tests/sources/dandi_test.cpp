/*
 * Checks the DANDI adapter: how the user's query is rewritten into the search text, the request it
 * builds, the page-size clamp, the reading of the results array, and the mapping of one dandiset
 * into a Dataset. The search cases feed a canned answer and compare both the kept records and the
 * sent page_size. Mapper cases show that the published version, when present, wins over the draft
 * for the name, size, date and DOI.
 */
#include "sources/dandi.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

// Builds a list answer with count set to the number of names; each dandiset carries only a draft
// name, which the mapper accepts as the title.
json dandisets(const std::vector<std::string>& names) {
  json results = json::array();
  for (const auto& name : names) results.push_back({{"identifier", "0001"}, {"draft_version", {{"name", name}}}});
  return {{"count", names.size()}, {"results", results}};
}

TEST(DandiSearchText, ColonWordsBecomePhrasesAndTheUsersQuotesVanish) {
  const struct {
    const char* query;
    const char* text;
  } cases[] = {
      {"species:mouse \"two photon\"", "\"species:mouse\" two photon"},
      {"  calcium\timaging  ", "calcium imaging"},
      {"\"a:b\"", "\"a:b\""},
      {"", ""},
      {" \" ", ""},
  };
  // Words split on any white space are joined by single spaces; the user's quotes are removed,
  // then a word holding a colon is wrapped in quotes, so a query of only quotes and spaces becomes
  // empty.
  for (const auto& c : cases) EXPECT_EQ(dandi_search_text(c.query), c.text) << c.query;
}

TEST(DandiRequest, AsksForTheMostStarredNonEmptyDandisets) {
  AdapterHarness harness;
  // The ordering and empty parameters come with the request whatever the query; page_size is the
  // count written as text.
  expect_request(build_dandi_request(harness.agent(), "species:mouse cortex", 10),
                 {.url = "https://api.dandiarchive.org/api/dandisets/",
                  .query = {{"search", "\"species:mouse\" cortex"},
                            {"ordering", "-stars"},
                            {"empty", "false"},
                            {"page_size", "10"}}});
}

TEST(DandiSearch, ThePageSizeIsClampedButTheCountIsKept) {
  const struct {
    std::uint64_t per_source;
    const char* page_size;
    std::size_t kept;
  } cases[] = {{2000, "1000", 3}, {0, "1", 0}, {2, "2", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.per_source);
    AdapterHarness harness;
    harness.push_json(dandisets({"a", "b", "c"}));
    const auto records = search_dandi(harness.ctx(), "mouse", c.per_source);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(records->size(), c.kept);
    EXPECT_EQ(harness.sent_values("page_size"), std::vector<std::string>{c.page_size});
  }
}

TEST(DandiResults, NeedResultsAndSkipWhatDoesNotMap) {
  EXPECT_EQ(dandi_results(json::parse(R"({"count": 0})"), 5).error(), FetchError::shape("no results array"));
  EXPECT_EQ(dandi_results(json::array(), 5).error(), FetchError::shape("no results array"));
  // A null results member reads as empty rather than as a shape error.
  EXPECT_TRUE(dandi_results(json::parse(R"({"results": null})"), 5)->empty());
  json answer = dandisets({"a", "b"});
  // This nameless dandiset put first is skipped, leaving a and b.
  answer["results"].insert(answer["results"].begin(), json{{"identifier", "0009"}});  // no name
  EXPECT_EQ(titles_of(*dandi_results(answer, 5)), (std::vector<std::string>{"a", "b"}));
}

TEST(DandiMapper, BuildsTheDoiOfThePublishedVersion) {
  Dataset published = Dataset::new_("Mouse cortex", "https://dandiarchive.org/dandiset/000123");
  published.doi = "10.48324/dandi.000123/0.230101.1200";
  published.popularity = 5;
  published.size_bytes = 2048;
  published.updated = "2023-01-01";

  Dataset draft = Dataset::new_("Draft only", "https://dandiarchive.org/dandiset/000124");
  draft.size_bytes = 10;
  draft.updated = "2024-02-02";

  Dataset dated_outside = Dataset::new_("Draft", "https://dandiarchive.org/dandiset/000125");
  dated_outside.updated = "2024-03-03";

  // A published version supplies the title, size, date and a DOI built from the identifier and its
  // version, and star_count becomes popularity; with only a draft, a size given as text is still
  // read and no DOI is set; when the chosen version has no date, the dandiset's own modified
  // value, cut to its date, is used.
  expect_mapped(dandi_to_dataset, {
      {"a published version",
       R"({"identifier": "000123", "star_count": 5, "modified": "2020-01-01",
           "most_recent_published_version": {"version": "0.230101.1200", "name": "Mouse cortex", "size": 2048,
                                             "modified": "2023-01-01T10:00:00Z"},
           "draft_version": {"version": "draft", "name": "Newer draft", "size": 4096, "modified": "2024-01-01"}})",
       published},
      {"only a draft",
       R"({"identifier": "000124", "most_recent_published_version": null,
           "draft_version": {"version": "draft", "name": "Draft only", "size": "10", "modified": "2024-02-02"}})",
       draft},
      {"the dandiset's own date",
       R"({"identifier": "000125", "modified": "2024-03-03T00:00:00Z", "draft_version": {"name": "Draft"}})",
       dated_outside},
      {"no name anywhere", R"({"identifier": "000126", "draft_version": {"version": "draft"}})", std::nullopt},
      {"no identifier", R"({"draft_version": {"name": "T"}})", std::nullopt},
  });
}

}  // namespace
}  // namespace vlk
