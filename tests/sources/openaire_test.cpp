/*
 * Checks the OpenAIRE graph adapter, which asks for one page of research products of type dataset.
 * The request clamps the page size, and openaire_doi pulls normalised DOIs out of a pids list. The
 * mapper picks a landing page from a DOI, then an instance URL, then the explore page, and gathers
 * at most ten aliases. The search maps results until the count is met. After a 400 or 500 it
 * retries once with quotes and brackets removed, but only when that changes the query.
 */
#include "sources/openaire.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace openaire_test {

using nlohmann::json;
using namespace testing_support;

// Results whose ids are "od::" followed by the title.
json results(const std::vector<std::string>& titles) {
  json answer{{"results", json::array()}};
  for (const auto& title : titles) {
    answer["results"].push_back({{"mainTitle", title}, {"id", "od::" + title}});
  }
  return answer;
}

// Counts are clamped to 1..100, so 0 asks for 1 and 150 asks for 100.
TEST(OpenaireRequest, AsksOnePageOfDatasetsWithTheCountClamped) {
  AdapterHarness harness;
  struct Case {
    std::uint64_t per_source;
    const char* page_size;
  };
  for (const Case c : {Case{10, "10"}, Case{0, "1"}, Case{150, "100"}, Case{100, "100"}}) {
    SCOPED_TRACE(c.per_source);
    expect_request(build_openaire_request(harness.agent(), "ocean heat", c.per_source),
                   {.url = "https://api.openaire.eu/graph/v3/research-products",
                    .query = {{"search", "ocean heat"}, {"type", "dataset"}, {"pageSize", c.page_size}}});
  }
}

// Only the lower-case scheme "doi" counts; bare strings, other schemes and a value that is no DOI
// are passed over. A doi.org link is cut to its DOI, and each result is lowered. A non-array input
// gives none.
TEST(OpenaireDoi, TakesOnlyTheLowerCaseDoiScheme) {
  const json pids = json::parse(R"([{"scheme": "DOI", "value": "10.1/upper"}, {"scheme": "doi", "value": "10.1234/A"},
      {"scheme": "handle", "value": "10.2/h"}, "10.3/bare", {"scheme": "doi", "value": "nope"},
      {"scheme": "doi", "value": "https://doi.org/10.1234/B"}])");
  EXPECT_EQ(openaire_doi(pids), (std::vector<std::string>{"10.1234/a", "10.1234/b"}));
  EXPECT_TRUE(openaire_doi(json::object()).empty());
}

// A DOI wins as landing page; without one the first instance URL lands, and with neither, the
// explore page for the id. With none of these, or without a title, there is no record.
TEST(OpenaireMapper, ChoosesTheLandingPageAndAliases) {
  // The upper-case 10.1234/OHC is the first doi pid, so, lowered, it gives both the URL and the
  // DOI. The first description loses its tags and the second is unused, popularity takes downloads
  // (0) rather than views, and the licence comes from the first instance.
  Dataset with_doi = Dataset::new_("Ocean heat", "https://doi.org/10.1234/ohc");
  with_doi.description = "About heat.";
  with_doi.publisher = "PANGAEA";
  with_doi.doi = "10.1234/ohc";
  with_doi.license = "CC-BY-4.0";
  with_doi.updated = "2021-07-01";
  with_doi.popularity = 0;
  // A later identifier repeating the main DOI stays: only the landing link and repeats within the list go.
  with_doi.aliases = {"10.1234/ohc.v2", "10.1234/ohc", "https://pangaea.de/x", "https://mirror.example.org/x"};

  // The upper-case "DOI" scheme is ignored, so the first instance URL lands, and its repeat in the
  // second instance is not kept as an alias.
  Dataset by_instance = Dataset::new_("By instance", "https://repo.example.org/1");
  by_instance.aliases = {"https://repo.example.org/2"};

  Dataset by_id = Dataset::new_("By id", "https://explore.openaire.eu/search/result?id=od::abc|1");

  expect_mapped(openaire_to_dataset, {
      {"DOI first; instance URLs become aliases",
       R"({"id": "od::1", "mainTitle": "Ocean heat", "descriptions": ["<b>About</b> heat.", "second"],
           "publisher": "PANGAEA", "publicationDate": "2021-07-01",
           "indicators": {"usageCounts": {"downloads": 0, "views": 9}},
           "pids": [{"scheme": "handle", "value": "x"}, {"scheme": "doi", "value": "10.1234/OHC"},
                    {"scheme": "doi", "value": "10.1234/ohc.v2"}, {"scheme": "doi", "value": "10.1234/ohc"}],
           "instances": [
             {"urls": ["https://pangaea.de/x", "https://doi.org/10.1234/ohc", "https://pangaea.de/x"],
              "license": "CC-BY-4.0"},
             {"urls": ["https://mirror.example.org/x", 7, "https://dx.doi.org/10.1234/ohc.v2"]}]})",
       with_doi},
      {"the first instance URL without a DOI",
       R"({"mainTitle": "By instance", "id": "od::2", "pids": [{"scheme": "DOI", "value": "10.9/x"}],
           "instances": [{"urls": ["https://repo.example.org/1", "https://repo.example.org/2"]},
                         {"urls": ["https://repo.example.org/1"]}]})",
       by_instance},
      {"the explore page without DOI or instance URL",
       R"({"mainTitle": "By id", "id": "od::abc|1", "instances": [{"urls": []}]})", by_id},
      {"nothing to land on", R"({"mainTitle": "Lost", "instances": []})", std::nullopt},
      {"no title", R"({"id": "od::3", "pids": [{"scheme": "doi", "value": "10.1234/x"}]})", std::nullopt},
  });
}

// One main DOI, four more DOIs and ten URLs make fourteen candidates. The four DOIs take the first
// alias places and URLs 0 to 5 the rest, so URLs 6 to 9 are cut.
TEST(OpenaireMapper, KeepsAtMostTenAliases) {
  json product{{"mainTitle", "Many"}, {"pids", json::array()}, {"instances", json::array()}};
  product["pids"].push_back({{"scheme", "doi"}, {"value", "10.1234/main"}});
  for (int i = 0; i < 4; ++i) {
    product["pids"].push_back({{"scheme", "doi"}, {"value", "10.1234/v" + std::to_string(i)}});
  }
  json urls = json::array();
  for (int i = 0; i < 10; ++i) urls.push_back("https://example.org/" + std::to_string(i));
  product["instances"].push_back({{"urls", urls}});
  const auto mapped = openaire_to_dataset(product);
  ASSERT_TRUE(mapped.has_value());
  ASSERT_EQ(mapped->aliases.size(), 10u);
  EXPECT_EQ(mapped->aliases.front(), "10.1234/v0");
  EXPECT_EQ(mapped->aliases.back(), "https://example.org/5");
}

// The untitled result placed first is skipped without counting toward the 2, and one request is
// enough.
TEST(OpenaireSearch, MapsTheResultsUpToTheCount) {
  AdapterHarness harness;
  json answer = results({"a", "b", "c"});
  answer["results"].insert(answer["results"].begin(), json{{"id", "od::untitled"}});
  harness.push_json(answer);
  const auto records = search_openaire(harness.ctx(), "ocean", 2);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(harness.requests().size(), 1u);

  // A count of 0 still sends pageSize 1.
  expect_zero_count_asks_for_one(search_openaire, results({"a"}), "pageSize");
}

// A missing results member is a shape failure, while a null one gives no records.
TEST(OpenaireSearch, MissingResultsIsAShapeFailureAndNonArrayResultsAreEmpty) {
  AdapterHarness missing;
  missing.push_json(json{{"header", json::object()}});
  EXPECT_EQ(search_openaire(missing.ctx(), "ocean", 10).error(), FetchError::shape("no results array"));

  AdapterHarness null_list;
  null_list.push_json(json{{"results", nullptr}});
  EXPECT_TRUE(search_openaire(null_list.ctx(), "ocean", 10)->empty());
}

// "(ocean" is retried as "ocean" after either status, and the retry's results are returned.
TEST(OpenaireSearch, AsksAgainWithoutQuotesAndBracketsAfter400Or500) {
  for (const std::uint16_t status : {400, 500}) {
    SCOPED_TRACE(status);
    AdapterHarness harness;
    harness.push_status(status);
    harness.push_json(results({"a"}));
    const auto records = search_openaire(harness.ctx(), "(ocean", 10);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(titles_of(*records), std::vector<std::string>{"a"});
    EXPECT_EQ(harness.sent_values("search"), (std::vector<std::string>{"(ocean", "ocean"}));
  }
  AdapterHarness words;
  words.push_status(400);
  words.push_json(results({}));
  // Quotes are removed and OR is lowered to "or" while the colon stays, giving "sea ice or
  // title:ocean".
  ASSERT_TRUE(search_openaire(words.ctx(), "\"sea ice\" OR title:ocean", 10).has_value());
  EXPECT_EQ(words.sent_values("search")[1], "sea ice or title:ocean");
}

// "title:ocean" has nothing to remove, so its 400 is returned at once. A 502 is never retried,
// even for "(ocean)".
TEST(OpenaireSearch, AColonAloneIsNotSimplifiedSoTheFailureStands) {
  expect_fails_at_once(search_openaire, "title:ocean", 400);
  expect_fails_at_once(search_openaire, "(ocean)", 502);
}

}  // namespace openaire_test
}  // namespace vlk
