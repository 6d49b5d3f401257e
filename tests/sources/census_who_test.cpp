/*
 * Checks the Census and WHO adapters. Both fetch one catalog file with the 90-second timeout and
 * map its entries. A Census entry's address comes from the first distribution's accessURL,
 * upgraded to https with ".html" appended. The vintage is added to the title unless the title
 * already contains it. WHO indicators whose names point elsewhere are dropped. The two differ on a
 * missing list: Census treats it as a shape failure, and WHO treats it as an empty listing.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sources/census.hpp"
#include "sources/who.hpp"
#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

// ---- Census ----------------------------------------------------------------------

TEST(CensusRequest, AsksForTheCatalogFile) {
  // The request asks for the catalog file with no query.
  AdapterHarness harness;
  expect_request(build_census_request(harness.agent()),
                 {.url = "https://api.census.gov/data.json", .query = {}, .timeout = std::chrono::seconds(90)});
}

TEST(CensusLandingPage, EveryPlainHttpBecomesHttpsAndHtmlFollows) {
  EXPECT_EQ(census_landing_page("http://api.census.gov/data/2019/acs/acs1"),
            "https://api.census.gov/data/2019/acs/acs1.html");
  EXPECT_EQ(census_landing_page("https://api.census.gov/data/timeseries/eits"),
            "https://api.census.gov/data/timeseries/eits.html");
  EXPECT_EQ(census_landing_page("http://a.gov/x?next=http://b.gov"), "https://a.gov/x?next=https://b.gov.html");
}

// The vintage may be a number or text. It is joined as " (2019)". The modified timestamp keeps
// only its date part.
TEST(CensusMapper, TheVintageJoinsTheTitleUnlessTheTitleNamesIt) {
  Dataset full = Dataset::new_("American Community Survey: 1-Year Estimates (2019)",
                               "https://api.census.gov/data/2019/acs/acs1.html");
  full.description = "The American Community Survey (ACS) is an ongoing survey.";
  full.publisher = "U.S. Census Bureau";
  full.license = "https://creativecommons.org/publicdomain/zero/1.0/";
  full.updated = "2020-09-03";

  auto plain = [](std::string title, std::string url) {
    Dataset record = Dataset::new_(title, url);
    record.publisher = "U.S. Census Bureau";
    return record;
  };

  expect_mapped(census_to_dataset, {
      {"every field, vintage as a number",
       R"({"title": "American Community Survey: 1-Year Estimates", "c_vintage": 2019,
           "description": "The American Community Survey (ACS) is an ongoing survey.",
           "license": "https://creativecommons.org/publicdomain/zero/1.0/", "modified": "2020-09-03 14:37:53.0",
           "distribution": [{"accessURL": "http://api.census.gov/data/2019/acs/acs1", "format": "API"}]})",
       full},
      {"the vintage as a text counts like the number",
       R"({"title": "Population Estimates", "c_vintage": "2019",
           "distribution": [{"accessURL": "https://api.census.gov/data/2019/pep"}]})",
       plain("Population Estimates (2019)", "https://api.census.gov/data/2019/pep.html")},
      {"a title that names the vintage",
       R"({"title": "2019 Population Estimates", "c_vintage": 2019,
           "distribution": [{"accessURL": "https://api.census.gov/data/2019/pep"}]})",
       plain("2019 Population Estimates", "https://api.census.gov/data/2019/pep.html")},
      {"a vintage of 19 is found inside 2019",
       R"({"title": "Survey 2019", "c_vintage": 19, "distribution": [{"accessURL": "https://api.census.gov/x"}]})",
       plain("Survey 2019", "https://api.census.gov/x.html")},
      {"no vintage", R"({"title": "Time series", "distribution": [{"accessURL": "https://api.census.gov/ts"}]})",
       plain("Time series", "https://api.census.gov/ts.html")},
      {"no access address", R"({"title": "T", "distribution": [{"format": "API"}]})", std::nullopt},
      {"the address only on the second distribution",
       R"({"title": "T", "distribution": [{}, {"accessURL": "https://api.census.gov/y"}]})", std::nullopt},
      {"no title", R"({"distribution": [{"accessURL": "https://api.census.gov/x"}]})", std::nullopt},
  });
}

TEST(CensusDatasets, AnEmptyOrMissingListFailsButUnmappableElementsDoNot) {
  // An empty list, an object in place of the list, a missing key and a top-level array all fail
  // with the same shape error.
  for (const char* body : {R"({"dataset": []})", R"({"dataset": {}})", R"({"@type": "dcat:Catalog"})", "[]"}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(census_datasets(json::parse(body)).error(), FetchError::shape("no dataset list in data.json"));
  }
  // A list whose entries cannot be mapped still succeeds, with no records.
  EXPECT_TRUE(census_datasets(json::parse(R"({"dataset": [{"title": "no address"}]})"))->empty());

  AdapterHarness harness;
  harness.push_json(json::parse(R"({"dataset": [
      {"title": "A", "distribution": [{"accessURL": "http://api.census.gov/a"}]},
      {"title": "B", "distribution": [{"accessURL": "http://api.census.gov/b"}]}]})"));
  const auto records = list_census(harness.ctx());
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"A", "B"}));
}

// ---- WHO ------------------------------------------------------------------------

TEST(WhoRequest, AsksForTheIndicatorList) {
  AdapterHarness harness;
  // The indicator index is fetched in a single request.
  expect_request(build_who_request(harness.agent()),
                 {.url = "https://ghoapi.azureedge.net/api/Indicator", .query = {}, .timeout = std::chrono::seconds(90)});
}

TEST(WhoMapper, IndicatorsThatPointElsewhereAreLeftOut) {
  auto who = [](std::string title, std::string code) {
    Dataset record = Dataset::new_(title, "https://ghoapi.azureedge.net/api/" + code);
    record.publisher = "World Health Organization";
    return record;
  };
  // Names starting with "Archived, see" or "See " are dropped. The match is case-sensitive and
  // only at the start, and a trailing space is trimmed from the kept title. A null name counts as
  // missing.
  expect_mapped(who_to_dataset, {
      {"an indicator", R"j({"IndicatorCode": "WHOSIS_000001", "IndicatorName": "Life expectancy at birth (years)",
                          "Language": "EN"})j",
       who("Life expectancy at birth (years)", "WHOSIS_000001")},
      {"archived", R"({"IndicatorCode": "A1", "IndicatorName": "Archived, see WHOSIS_000001"})", std::nullopt},
      {"a pointer", R"({"IndicatorCode": "A2", "IndicatorName": "See the new indicator"})", std::nullopt},
      {"the words later in the name", R"({"IndicatorCode": "A3", "IndicatorName": "Deaths, see also: Archived, see "})",
       who("Deaths, see also: Archived, see", "A3")},
      {"see in lower case", R"({"IndicatorCode": "A4", "IndicatorName": "see what"})", who("see what", "A4")},
      {"no space after See", R"({"IndicatorCode": "A5", "IndicatorName": "Seed yield"})", who("Seed yield", "A5")},
      {"no code", R"({"IndicatorName": "Nameless code"})", std::nullopt},
      {"no name", R"({"IndicatorCode": "A6", "IndicatorName": null})", std::nullopt},
  });
}

TEST(WhoListing, AnAnswerWithoutAListIsAnEmptyListing) {
  AdapterHarness harness;
  harness.push_json(json::parse(R"({"@odata.context": "x", "value": [
      {"IndicatorCode": "A", "IndicatorName": "Alpha"}, {"IndicatorCode": "B", "IndicatorName": "See A"},
      {"IndicatorCode": "C", "IndicatorName": "Gamma"}]})"));
  const auto records = list_who(harness.ctx());
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"Alpha", "Gamma"}));

  // Unlike Census, a missing list, an object in place of it, or an array body gives an empty
  // success.
  for (const char* body : {R"({"@odata.context": "x"})", R"({"value": {}})", "[]"}) {
    SCOPED_TRACE(body);
    AdapterHarness empty;
    empty.push_text(body);
    const auto outcome = list_who(empty.ctx());
    ASSERT_TRUE(outcome.has_value()) << outcome.error().fmt();
    EXPECT_TRUE(outcome->empty());
  }
}

}  // namespace
}  // namespace vlk
