/*
 * Checks the NCEI search adapter: how its request is built, how a rejected query is retried once
 * in plainer form, how the answer's results array is read and bounded, and which address the
 * mapper picks for each dataset. Each AdapterHarness hands its pushed statuses and JSON bodies to
 * successive requests in the order pushed. It also records what was sent, so the tests can compare
 * the text and limit of every request.
 */
#include "sources/ncei.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace ncei_test {

using nlohmann::json;
using namespace testing_support;

// A search answer whose results carry each name and a fileId made of "gov.noaa:" plus that name.
json results(const std::vector<std::string>& names) {
  json answer{{"results", json::array()}};
  for (const auto& name : names) answer["results"].push_back({{"name", name}, {"fileId", "gov.noaa:" + name}});
  return answer;
}

// A per-source count of 250 goes out unchanged as the limit, after the query text.
TEST(NceiRequest, SendsTextThenTheUnclampedLimit) {
  AdapterHarness harness;
  expect_request(build_ncei_request(harness.agent(), "sea surface", 250),
                 {.url = "https://www.ncei.noaa.gov/access/services/search/v1/datasets",
                  .query = {{"text", "sea surface"}, {"limit", "250"}}});
}

// The first request gets 400, so the retry sends the query reduced to ASCII words joined by single
// spaces. The hyphen splits "sea-surface", and the brackets and the degree sign vanish, which
// leaves "sea surface temperature C".
TEST(NceiSearch, ARejectedQueryIsAskedOnceMoreAsPlainAsciiWords) {
  AdapterHarness harness;
  harness.push_status(400);
  harness.push_json(results({"sst"}));
  const auto records = search_ncei(harness.ctx(), "sea-surface temperature (\u00B0C)", 5);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), std::vector<std::string>{"sst"});
  EXPECT_EQ(harness.sent_values("text"),
            (std::vector<std::string>{"sea-surface temperature (\u00B0C)", "sea surface temperature C"}));
  EXPECT_EQ(harness.sent_values("limit"), (std::vector<std::string>{"5", "5"}));

  AdapterHarness again_fails;  // the second outcome replaces the first
  again_fails.push_status(400);
  again_fails.push_status(503);
  // "a+b" simplifies to other words, so a retry happens, and the retry's 503 is what comes back.
  EXPECT_EQ(search_ncei(again_fails.ctx(), "a+b", 5).error(), FetchError::status(503));
  EXPECT_EQ(again_fails.requests().size(), 2u);
}

TEST(NceiSearch, NoSecondRequestWhenThePlainWordsChangeNothingOrTheFailureIsNot400) {
  // Each query here is either already plain words or reduces to nothing, so the 400 is returned
  // without a retry.
  for (const char* query : {"sea surface temperature", "--- ???", "\u6D77\u6C34", ""}) {
    expect_fails_at_once(search_ncei, query, 400);
  }
  // Only a 400 triggers the retry; a 500 stands even for a query that would simplify.
  expect_fails_at_once(search_ncei, "sea-surface (\u00B0C)", 500);
}

// A missing results member is a shape failure, while a null one just gives no records; a bound of
// 2 cuts three results to the first two.
TEST(NceiSearch, NeedsAResultsMemberAndStopsAtTheBound) {
  AdapterHarness missing;
  missing.push_json(json{{"data", json::array()}});
  EXPECT_EQ(search_ncei(missing.ctx(), "sst", 10).error(), FetchError::shape("no results array"));

  AdapterHarness null_results;
  null_results.push_json(json{{"results", nullptr}});
  EXPECT_TRUE(search_ncei(null_results.ctx(), "sst", 10)->empty());

  AdapterHarness many;
  many.push_json(results({"a", "b", "c"}));
  EXPECT_EQ(titles_of(*search_ncei(many.ctx(), "sst", 2)), (std::vector<std::string>{"a", "b"}));
}

// A doiLink wins and also fills the DOI, in lower case. Without one, the first other link is used,
// and with only a fileId, the ISO landing page for that id. A name is always required.
TEST(NceiMapper, TakesTheDoiLinkThenTheOtherLinkThenTheIsoPage) {
  Dataset doi = Dataset::new_("SST v5", "https://doi.org/10.7289/V5T72FNM");
  doi.description = "Monthly sea surface temperature.";
  doi.doi = "10.7289/v5t72fnm";
  doi.publisher = "NOAA NCEI";

  Dataset link = Dataset::new_("Buoys", "https://www.ncei.noaa.gov/products/buoys");
  Dataset iso =
      Dataset::new_("Tides", "https://www.ncei.noaa.gov/access/metadata/landing-page/bin/iso?id=gov.noaa.nodc:0001");

  expect_mapped(ncei_to_dataset, {
      {"a DOI link is URL and DOI",
       R"({"doiLink": "https://doi.org/10.7289/V5T72FNM", "links": {"other": [{"url": "https://x.example/a"}]},
           "fileId": "f", "name": "SST v5", "description": "Monthly sea surface temperature.",
           "organization": {"name": "NOAA NCEI"}})",
       doi},
      {"no DOI link: the first other link",
       R"({"links": {"other": [{"url": "https://www.ncei.noaa.gov/products/buoys"}, {"url": "https://b"}]},
           "fileId": "f", "name": "Buoys"})",
       link},
      {"only a file id: the ISO landing page", R"({"fileId": "gov.noaa.nodc:0001", "name": "Tides"})", iso},
      {"a bare DOI as doiLink is still the URL, which fails the URL test",
       R"({"doiLink": "10.7289/V5T72FNM", "links": {"other": [{"url": "https://ok.example"}]}, "name": "N"})",
       std::nullopt},
      {"no address at all", R"({"name": "Nameless place"})", std::nullopt},
      {"no name", R"({"fileId": "f"})", std::nullopt},
  });
}

}  // namespace ncei_test
}  // namespace vlk
