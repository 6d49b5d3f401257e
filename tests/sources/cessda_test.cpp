/*
 * Checks the CESSDA adapter: the request it builds, the search entry point that clamps the
 * requested count, the reader of the Results array, the mapper from one study object to a Dataset,
 * and how the DOI is picked from pidStudies. The search cases feed a canned answer through
 * AdapterHarness, then inspect both the returned records and the limit value that was sent. The
 * mapper cases compare whole Dataset values, so every field the mapper fills must appear in the
 * expected record.
 */
#include "sources/cessda.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

// Builds a search answer whose ResultsCount.available equals the number of titles; every study
// shares id s1, so only the titles tell records apart in the assertions.
json studies(const std::vector<std::string>& titles) {
  json results = json::array();
  for (const auto& title : titles) results.push_back({{"id", "s1"}, {"titleStudy", title}});
  return {{"ResultsCount", {{"available", titles.size()}}}, {"Results", results}};
}

TEST(CessdaRequest, AsksForEnglishMetadata) {
  AdapterHarness harness;
  // The quotes inside the query reach the q parameter unchanged, and limit is the count written as
  // text.
  expect_request(build_cessda_request(harness.agent(), "labour \"market\"", 10),
                 {.url = "https://datacatalogue.cessda.eu/api/DataSets/v2/search",
                  .query = {{"q", "labour \"market\""}, {"limit", "10"}, {"metadataLanguage", "en"}}});
}

TEST(CessdaSearch, TheLimitIsClampedButTheCountIsKept) {
  const struct {
    std::uint64_t per_source;
    const char* limit;
    std::size_t kept;
  } cases[] = {{500, "200", 3}, {0, "1", 0}, {2, "2", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.per_source);
    AdapterHarness harness;
    harness.push_json(studies({"a", "b", "c"}));
    // The kept count follows per_source, not the clamped limit, so a request for zero still
    // returns an empty list.
    const auto records = search_cessda(harness.ctx(), "labour", c.per_source);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(records->size(), c.kept);
    EXPECT_EQ(harness.sent_values("limit"), std::vector<std::string>{c.limit});
  }
}

TEST(CessdaResults, NeedResults) {
  // The member name is case sensitive: a lowercase results key counts as missing, and so does a
  // top-level array.
  EXPECT_EQ(cessda_results(json::parse(R"({"results": []})"), 5).error(), FetchError::shape("no Results array"));
  EXPECT_EQ(cessda_results(json::array(), 5).error(), FetchError::shape("no Results array"));
  // A Results member that is present but not an array gives an empty list, not an error.
  EXPECT_TRUE(cessda_results(json::parse(R"({"Results": {}})"), 5)->empty());
  // The second argument caps how many records are read, so only the first two of three titles
  // survive.
  EXPECT_EQ(titles_of(*cessda_results(studies({"a", "b", "c"}), 2)), (std::vector<std::string>{"a", "b"}));
}

TEST(CessdaMapper, TakesTheStudyFields) {
  Dataset full = Dataset::new_("European Social Survey", "https://datacatalogue.cessda.eu/detail/abc123?lang=en");
  full.description = "Attitudes & behaviour.";
  full.doi = "10.21338/ess9e03_1";
  full.publisher = "NSD";
  full.updated = "2023-04-05";
  full.aliases = {"https://search.nsd.no/study/ess9"};

  // The full case shows the abstract's tags stripped and its entity decoded, the DOI taken from
  // the DOI-agency entry and lowercased, the timestamp cut to its date, studyUrl stored as an
  // alias, and the page address built from the id with lang=en.
  expect_mapped(cessda_to_dataset, {
      {"every field",
       R"({"id": "abc123", "titleStudy": "European Social Survey",
           "abstract": "<p>Attitudes &amp; behaviour.</p>",
           "pidStudies": [{"agency": "Handle", "pid": "11.222/33"}, {"agency": "DOI", "pid": "10.21338/ESS9e03_1"}],
           "publisher": {"publisher": "NSD"}, "lastModified": "2023-04-05T06:07:08Z",
           "studyUrl": "https://search.nsd.no/study/ess9"})",
       full},
      {"only the required fields", R"({"id": "x", "titleStudy": "T"})",
       Dataset::new_("T", "https://datacatalogue.cessda.eu/detail/x?lang=en")},
      {"no id", R"({"titleStudy": "T"})", std::nullopt},
      {"no title", R"({"id": "x", "titleStudy": ""})", std::nullopt},
  });
}

TEST(CessdaDoi, TheFirstDoiEntryWithAPidDecides) {
  const struct {
    const char* name;
    const char* pids;
    std::optional<std::string> doi;
  } cases[] = {
      {"Handle, then DOI", R"([{"agency": "Handle", "pid": "10.1111/skip"}, {"agency": "DOI", "pid": "10.5555/A"}])",
       "10.5555/a"},
      {"an empty pid is passed over", R"([{"agency": "doi", "pid": " "}, {"agency": "dOi", "pid": "10.5555/b"}])",
       "10.5555/b"},
      {"the first DOI entry without a DOI ends the search",
       R"([{"agency": "DOI", "pid": "not a doi"}, {"agency": "DOI", "pid": "10.5555/c"}])", std::nullopt},
      {"a link", R"([{"agency": "DOI", "pid": "https://doi.org/10.5555/D"}])", "10.5555/d"},
      {"no DOI agency", R"([{"agency": "URN", "pid": "10.5555/e"}])", std::nullopt},
      {"an agency that only begins with doi", R"([{"agency": "DOIs", "pid": "10.5555/f"}])", std::nullopt},
      {"not a list", R"({"agency": "DOI", "pid": "10.5555/g"})", std::nullopt},
  };
  // A pid counts only when its agency equals doi in any letter case; blank pids are skipped, but
  // the first DOI-agency entry with a non-blank pid that is not a DOI ends the search with none. A
  // resolver link is reduced to the bare DOI, and the result is lowercased.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cessda_doi(json{{"pidStudies", json::parse(c.pids)}}), c.doi);
  }
}

}  // namespace
}  // namespace vlk
