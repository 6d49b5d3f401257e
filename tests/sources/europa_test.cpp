/*
 * Tests the data.europa.eu adapter: building the request with a clamped count, blanking unbalanced
 * quotes, picking text from multilingual values, taking a DOI from resource lists, mapping hits
 * and bounding the search. search_europa passes the query through europa_query before sending it.
 */
#include "sources/europa.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace europa_test {

using nlohmann::json;
using namespace testing_support;

// Field list sent as includes; it must match the adapter's text exactly.
constexpr const char* INCLUDES =
    "id,title,description,publisher,catalog.id,catalog.title,distributions.license,modified,issued,landing_page,page,"
    "identifier";

// Answer body under result.results, with each hit's title given as an English text.
json hits(const std::vector<std::string>& titles) {
  json answer{{"result", {{"results", json::array()}}}};
  for (const auto& title : titles) answer["result"]["results"].push_back({{"id", title}, {"title", {{"en", title}}}});
  return answer;
}

// The limit is clamped to the range 1 to 1000, so 0 becomes 1, 5000 becomes 1000 and 10 stays.
TEST(EuropaRequest, AsksForDatasetsWithTheFieldsAndTheCountClamped) {
  AdapterHarness harness;
  struct Case {
    std::uint64_t per_source;
    const char* limit;
  };
  for (const Case c : {Case{10, "10"}, Case{0, "1"}, Case{5000, "1000"}}) {
    SCOPED_TRACE(c.per_source);
    expect_request(build_europa_request(harness.agent(), "air quality", c.per_source),
                   {.url = "https://data.europa.eu/api/hub/search/search",
                    .query = {{"q", "air quality"},
                              {"filters", "dataset"},
                              {"includes", INCLUDES},
                              {"aggregation", "false"},
                              {"limit", c.limit}}});
  }
}

// With an odd number of double quotes, every quote becomes a space, which is why three quotes
// leave doubled spaces; an even number leaves the text unchanged.
TEST(EuropaQuery, BlanksQuotesOnlyWhenTheirNumberIsOdd) {
  EXPECT_EQ(europa_query("\"air quality"), " air quality");
  EXPECT_EQ(europa_query("\"air quality\" berlin \"x"), " air quality  berlin  x");
  EXPECT_EQ(europa_query("\"air quality\" berlin"), "\"air quality\" berlin");
  EXPECT_EQ(europa_query("air"), "air");
}

// A plain string is trimmed, and its inner whitespace collapses to one space. In an object,
// English wins; otherwise the first string member by key wins, and nlohmann::json orders keys by
// default, so de comes before fr. An English text that is empty after trimming gives nothing,
// while non-string English is passed over.
TEST(EuropaText, PrefersEnglishThenTheFirstLanguageInKeyOrder) {
  struct Case {
    const char* name;
    const char* value;
    std::optional<std::string> text;
  };
  for (const Case& c : {
           Case{"a plain text", R"("  Luft\tqualität ")", "Luft qualität"},
           Case{"English over German", R"({"de": "Luft", "en": "Air"})", "Air"},
           Case{"German before French", R"({"fr": "Air, fr", "de": "Luft"})", "Luft"},
           Case{"an empty English text gives nothing", R"({"en": "  ", "de": "Luft"})", std::nullopt},
           Case{"English that is no text is passed over", R"({"en": 5, "de": "Luft"})", "Luft"},
           Case{"no text member", R"({"en": null, "de": ["Luft"]})", std::nullopt},
           Case{"a number", "7", std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    const json value = json::parse(c.value);
    EXPECT_EQ(europa_text(&value), c.text);
  }
  EXPECT_EQ(europa_text(nullptr), std::nullopt);
}

// Only an array is searched. Links outside doi.org and doi.org links without a 10. DOI are
// skipped, and the first match is lowercased, so 10.1234/A gives 10.1234/a.
TEST(EuropaResourceDoi, TakesTheFirstDoiLinkThatHoldsADoi) {
  const json resources = json::parse(R"([{"resource": "https://example.org/10.1234/not-a-link"},
      {"resource": "https://doi.org/nothing"}, {"resource": "https://doi.org/10.1234/A"},
      {"resource": "https://doi.org/10.1234/b"}])");
  EXPECT_EQ(europa_resource_doi(&resources), "10.1234/a");
  const json object = json::parse(R"({"resource": "https://doi.org/10.1234/a"})");
  EXPECT_EQ(europa_resource_doi(&object), std::nullopt);
  EXPECT_EQ(europa_resource_doi(nullptr), std::nullopt);
}

// The full hit takes the English title, the description without HTML, the licence label and the
// date part of modified. The landing page's DOI beats the page's and the identifier's.
TEST(EuropaMapper, BuildsTheRecord) {
  Dataset full = Dataset::new_("Air quality", "https://data.europa.eu/data/datasets/aq-1");
  full.description = "Hourly readings.";
  full.doi = "10.1234/landing";
  full.publisher = "Umweltbundesamt";
  full.license = "CC BY 4.0";
  full.updated = "2024-01-02";

  // The catalog title, even as a plain string, becomes the publisher. The licence is the id of the
  // first distribution that has one, so the empty licence and the later label are passed over.
  // issued replaces the missing modified, and the bare 10. identifier is skipped.
  Dataset fallbacks = Dataset::new_("Luft", "https://data.europa.eu/data/datasets/aq-2");
  fallbacks.doi = "10.1234/ident";
  fallbacks.publisher = "Catalogue";
  fallbacks.license = "cc-by";
  fallbacks.updated = "2020-05-06";

  Dataset page_doi = Dataset::new_("Page", "https://data.europa.eu/data/datasets/aq-3");
  page_doi.doi = "10.1234/page";

  expect_mapped(europa_to_dataset, {
      {"every field; the landing page's DOI wins over the identifier's",
       R"({"id": "aq-1", "title": {"de": "Luftqualität", "en": "Air quality"},
           "description": {"en": "<p>Hourly readings.</p>"},
           "publisher": {"name": "Umweltbundesamt"}, "catalog": {"title": {"en": "Catalogue"}},
           "distributions": [{"license": {"label": "CC BY 4.0", "id": "cc-by"}}],
           "modified": "2024-01-02T03:04:05", "issued": "2019-01-01",
           "landing_page": [{"resource": "https://doi.org/10.1234/LANDING"}],
           "page": [{"resource": "https://doi.org/10.1234/page"}],
           "identifier": ["https://doi.org/10.1234/ident"]})",
       full},
      {"catalog title, second licence id, issued date, identifier DOI",
       R"({"id": "aq-2", "title": {"de": "Luft"}, "catalog": {"title": "Catalogue"},
           "distributions": [{"license": {}}, {"license": {"id": "cc-by"}}, {"license": {"label": "later"}}],
           "issued": "2020-05-06",
           "landing_page": [{"resource": "https://example.org/aq-2"}],
           "identifier": ["10.1234/bare", "https://doi.org/10.1234/IDENT"]})",
       fallbacks},
      {"the page's DOI before the identifier's",
       R"({"id": "aq-3", "title": "Page", "page": [{"resource": "https://doi.org/10.1234/page"}],
           "identifier": ["https://doi.org/10.1234/ident"]})",
       page_doi},
      {"an empty English title skips the hit", R"({"id": "aq-4", "title": {"en": "", "de": "Luft"}})",
       std::nullopt},
      {"no id", R"({"title": "T"})", std::nullopt},
      {"no title", R"({"id": "aq-5"})", std::nullopt},
  });
}

// The untitled hit is skipped without counting. The single quote in "\"air" is blanked before
// sending, and a count of zero is checked to ask for limit 1.
TEST(EuropaSearch, MapsTheHitsUpToTheCount) {
  AdapterHarness harness;
  json answer = hits({"a", "b", "c"});
  answer["result"]["results"].insert(answer["result"]["results"].begin(), json{{"id", "untitled"}});
  harness.push_json(answer);
  const auto records = search_europa(harness.ctx(), "\"air", 2);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(harness.sent_values("q"), std::vector<std::string>{" air"});
  expect_zero_count_asks_for_one(search_europa, hits({"a"}), "limit");
}

// A result without results, or results at the top level, is a shape failure, while null results
// are an empty success.
TEST(EuropaSearch, MissingResultsIsAShapeFailureAndNonArrayResultsAreEmpty) {
  for (const char* body : {R"({"result": {}})", R"({"results": []})"}) {
    SCOPED_TRACE(body);
    AdapterHarness missing;
    missing.push_json(json::parse(body));
    EXPECT_EQ(search_europa(missing.ctx(), "air", 10).error(), FetchError::shape("no result.results"));
  }
  AdapterHarness null_list;
  null_list.push_json(json{{"result", {{"results", nullptr}}}});
  EXPECT_TRUE(search_europa(null_list.ctx(), "air", 10)->empty());
}

}  // namespace europa_test
}  // namespace vlk
