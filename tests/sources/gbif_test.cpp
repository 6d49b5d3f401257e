/*
 * Checks the GBIF dataset-search adapter. It covers the limit clamped to 1000, and the licence
 * mapping where only three exact legal-code addresses become short ids. It also covers mapping a
 * dataset to its GBIF page and the answer rules: a missing results list is an error, a null list
 * is empty, and mapping stops at the count.
 */
#include "sources/gbif.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

TEST(GbifRequest, SendsTheQueryAndALimitOfAtMost1000) {
  AdapterHarness harness;
  // 2500 is clamped to a limit of 1000.
  expect_request(
      build_gbif_request(harness.agent(), "bird ringing", 2500),
      {.url = "https://api.gbif.org/v1/dataset/search", .query = {{"q", "bird ringing"}, {"limit", "1000"}}});
  expect_zero_count_asks_for_one(search_gbif, json::parse(R"({"results": [{"key": "k", "title": "T"}]})"), "limit");
}

TEST(GbifLicense, MapsTheThreeLegalCodeAddressesExactly) {
  struct Case {
    const char* text;
    std::optional<std::string> license;
  };
  // The three http legal-code addresses match regardless of case. An https scheme or a trailing
  // slash does not match and comes back unchanged.
  const Case cases[] = {
      {"http://creativecommons.org/licenses/by/4.0/legalcode", "CC-BY-4.0"},
      {"HTTP://CREATIVECOMMONS.ORG/LICENSES/BY/4.0/LEGALCODE", "CC-BY-4.0"},
      {"http://creativecommons.org/publicdomain/zero/1.0/legalcode", "CC0-1.0"},
      {"http://creativecommons.org/licenses/by-nc/4.0/legalcode", "CC-BY-NC-4.0"},
      {"https://creativecommons.org/licenses/by/4.0/legalcode",
       "https://creativecommons.org/licenses/by/4.0/legalcode"},
      {"http://creativecommons.org/licenses/by/4.0/legalcode/",
       "http://creativecommons.org/licenses/by/4.0/legalcode/"},
      {"unspecified", std::nullopt},
      {"UNSUPPORTED", std::nullopt},
      {"Creative Commons Attribution", "Creative Commons Attribution"},
  };
  for (const auto& c : cases) EXPECT_EQ(gbif_license(c.text), c.license) << c.text;
}

TEST(GbifMapper, BuildsTheDatasetPage) {
  Dataset full = Dataset::new_("Ringing records", "https://www.gbif.org/dataset/4fa7b334-ce0d");
  full.description = "Bird ringing in Europe.";
  full.doi = "10.15468/abc123";
  full.publisher = "EURING";
  full.license = "CC-BY-4.0";
  full.updated = "2023-11-02";

  Dataset plain = Dataset::new_("Plain", "https://www.gbif.org/dataset/k");

  // The doi.org prefix is removed and the DOI lower-cased. HTML is stripped from the description,
  // and modified is cut to its date. The url is the GBIF dataset page plus the key.
  expect_mapped(gbif_to_dataset, {
      {"every field",
       R"({"key": "4fa7b334-ce0d", "title": "Ringing records", "description": "<p>Bird ringing in Europe.</p>",
           "doi": "https://doi.org/10.15468/ABC123", "publishingOrganizationTitle": "EURING",
           "license": "http://creativecommons.org/licenses/by/4.0/legalcode", "modified": "2023-11-02T08:00:00.000+0000"})",
       full},
      {"an unspecified licence and a doi field without a DOI",
       R"({"key": "k", "title": "Plain", "license": "unspecified", "doi": "none"})", plain},
      {"no key", R"({"title": "Plain"})", std::nullopt},
      {"no title", R"({"key": "k"})", std::nullopt},
  });
}

TEST(GbifSearch, NeedsResultsAndStopsAtTheBound) {
  AdapterHarness missing;
  missing.push_json(json{{"count", 0}});
  EXPECT_EQ(search_gbif(missing.ctx(), "x", 10).error(), FetchError::shape("no results array"));

  AdapterHarness null_results;
  null_results.push_json(json{{"results", nullptr}});
  EXPECT_TRUE(search_gbif(null_results.ctx(), "x", 10)->empty());

  AdapterHarness bound;
  // The item with no key is skipped and not counted, so a count of 2 yields "a" and "b".
  bound.push_json(json::parse(R"({"results": [{"key": "1", "title": "a"}, {"title": "skipped"},
                                               {"key": "2", "title": "b"}, {"key": "3", "title": "c"}]})"));
  EXPECT_EQ(titles_of(*search_gbif(bound.ctx(), "x", 2)), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace vlk
