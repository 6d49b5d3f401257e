/*
 * Checks the NCBI GEO adapter. It runs two E-utilities calls: esearch finds ids, then esummary
 * summarises them. Records come back in esearch id order, stopping at the count among usable
 * summaries. Both requests share the retmode, tool and email pairs, plus api_key when a key is
 * set. Error texts inside an answer become failures, and any copy of the key is masked. A 403 is
 * unauthorized only when a key was sent.
 */
#include "sources/geo.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "build_info.hpp"
#include "support/adapter_harness.hpp"

namespace vlk {
namespace geo_test {

using nlohmann::json;
using namespace testing_support;

constexpr std::string_view KEY = "ncbi-key-0123456789";
// The search term the adapter builds for "sea ice". It wraps the query and limits it to the gse
// and gds entry types.
constexpr const char* TERM = "(sea ice) AND (gse[ETYP] OR gds[ETYP])";

// Installs the credential in the Ncbi key slot, recorded as coming from NCBI_API_KEY.
void set_key(AdapterHarness& harness, Credential credential) {
  harness.credentials.keys[slot_index(KeySlot::Ncbi)] = SlotKey{std::move(credential), EnvSource{"NCBI_API_KEY"}};
}

// Builds an esearch answer. The count of "9" is unrelated to the ids given, so only the idlist
// matters.
json id_list(json ids) {
  return json{{"header", json::object()}, {"esearchresult", {{"count", "9"}, {"idlist", ids}}}};
}

json summary(const std::string& accession, const std::string& title) {
  return json{{"accession", accession}, {"title", title}};
}

TEST(GeoRequest, EsearchCarriesTheCommonPairsThenDbTermAndRetmax) {
  AdapterHarness harness;
  const std::string base = "https://eutils.ncbi.nlm.nih.gov/entrez/eutils";
  // retmax takes the count as given; 250 is sent unchanged. Pair order is checked in full.
  expect_request(build_geo_esearch_request(harness.agent(), harness.credentials, "sea ice", 250),
                 {.url = base + "/esearch.fcgi",
                  .query = {{"retmode", "json"},
                            {"tool", "velkaris"},
                            {"email", PROJECT_CONTACT},
                            {"db", "gds"},
                            {"term", TERM},
                            {"retmax", "250"}}});
  // esummary gets the ids joined by commas in the order passed, and no term or retmax.
  expect_request(
      build_geo_esummary_request(harness.agent(), harness.credentials, {"200", "100"}),
      {.url = base + "/esummary.fcgi",
       .query = {
           {"retmode", "json"}, {"tool", "velkaris"}, {"email", PROJECT_CONTACT}, {"db", "gds"}, {"id", "200,100"}}});
}

TEST(GeoRequest, TheKeyTravelsAsApiKeyAfterEmailAndMarksTheRequest) {
  for (const Credential& credential :
       {Credential{BearerCredential{std::string(KEY)}}, Credential{BasicCredential{"user", std::string(KEY)}}}) {
    AdapterHarness harness;
    set_key(harness, credential);
    const Request esearch = build_geo_esearch_request(harness.agent(), harness.credentials, "sea ice", 5);
    // api_key goes right after email, with either credential kind. A BasicCredential sends its
    // second part.
    EXPECT_EQ(esearch.query_pairs, (TextPairs{{"retmode", "json"},
                                              {"tool", "velkaris"},
                                              {"email", PROJECT_CONTACT},
                                              {"api_key", std::string(KEY)},
                                              {"db", "gds"},
                                              {"term", TERM},
                                              {"retmax", "5"}}));
    EXPECT_TRUE(esearch.credentialed);
    EXPECT_TRUE(esearch.headers.empty());
    const Request esummary = build_geo_esummary_request(harness.agent(), harness.credentials, {"1"});
    // In esummary, api_key is at index 3, after the three common pairs.
    EXPECT_EQ(esummary.query_pairs[3], (std::pair<std::string, std::string>{"api_key", std::string(KEY)}));
    EXPECT_TRUE(esummary.credentialed);
  }
}

TEST(GeoSearch, FindsIdsThenSummarisesThemInIdOrder) {
  AdapterHarness harness;
  // The number 7 is not a string id, so it is dropped from the esummary id list, leaving
  // "200,100,300,400".
  harness.push_json(id_list(json{"200", 7, "100", "300", "400"}));
  // The uids list and the object's key order are ignored. Id 999 is never listed, so it is unused,
  // and 400 has no title, so it is skipped.
  harness.push_json(json{{"result",
                          {{"uids", {"100", "200", "300"}},
                           {"100", summary("GSE100", "First in the answer, second in the list")},
                           {"200", summary("GDS200", "First in the list")},
                           {"999", summary("GSE999", "Never listed")},
                           {"300", summary("GSE300", "Third")},
                           {"400", {{"accession", "GSE400"}}}}}});
  const auto records = search_geo(harness.ctx(), "sea ice", 10);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records),
            (std::vector<std::string>{"First in the list", "First in the answer, second in the list", "Third"}));
  const auto sent = harness.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(url_path_of(sent[0].url), "https://eutils.ncbi.nlm.nih.gov/entrez/eutils/esearch.fcgi");
  EXPECT_EQ(url_path_of(sent[1].url), "https://eutils.ncbi.nlm.nih.gov/entrez/eutils/esummary.fcgi");
  // sent_values gives an empty string for a request that lacks the pair.
  EXPECT_EQ(harness.sent_values("id"), (std::vector<std::string>{"", "200,100,300,400"}));
  EXPECT_EQ(harness.sent_values("term"), (std::vector<std::string>{TERM, ""}));
}

TEST(GeoSearch, StopsAtTheBoundAmongUsableSummaries) {
  AdapterHarness harness;
  harness.push_json(id_list(json{"1", "2", "3", "4", "5", "6"}));
  // Summary "2" has no accession and is skipped, so a count of 3 reaches "c" from id 4.
  json result{{"1", summary("GSE1", "a")}, {"2", {{"title", "no accession"}}}, {"3", summary("GSE3", "b")},
              {"4", summary("GSE4", "c")}, {"5", summary("GSE5", "d")},        {"6", summary("GSE6", "e")}};
  harness.push_json(json{{"result", result}});
  EXPECT_EQ(titles_of(*search_geo(harness.ctx(), "x", 3)), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(GeoSearch, AnEmptyIdListEndsAfterOneRequest) {
  AdapterHarness harness;
  harness.push_json(id_list(json::array()));
  EXPECT_TRUE(search_geo(harness.ctx(), "nothing", 10)->empty());
  // With no ids, esummary is never asked.
  EXPECT_EQ(harness.requests().size(), 1u);
}

TEST(GeoSearch, MissingListsAreShapeFailures) {
  AdapterHarness no_list;
  no_list.push_json(json{{"esearchresult", {{"count", "0"}}}});
  EXPECT_EQ(search_geo(no_list.ctx(), "x", 10).error(), FetchError::shape("no esearchresult idlist"));

  AdapterHarness not_array;
  not_array.push_json(json{{"esearchresult", {{"idlist", "1"}}}});
  EXPECT_EQ(search_geo(not_array.ctx(), "x", 10).error(), FetchError::shape("no esearchresult idlist"));

  AdapterHarness no_result;
  no_result.push_json(id_list(json{"1"}));
  no_result.push_json(json{{"header", json::object()}});
  EXPECT_EQ(search_geo(no_result.ctx(), "x", 10).error(), FetchError::shape("no esummary result"));

  // A present but null result maps to no records, unlike a missing one.
  AdapterHarness null_result;  // present but of any kind: nothing to map
  null_result.push_json(id_list(json{"1"}));
  null_result.push_json(json{{"result", nullptr}});
  EXPECT_TRUE(search_geo(null_result.ctx(), "x", 10)->empty());

  AdapterHarness failed;  // a failed esearch asks nothing more
  failed.push_status(502);
  EXPECT_EQ(search_geo(failed.ctx(), "x", 10).error(), FetchError::status(502));
  EXPECT_EQ(failed.requests().size(), 1u);
}

TEST(GeoSearch, ErrorsInsideAnAnswerAreFailures) {
  struct Case {
    const char* name;
    json esearch;
    FetchError expected;
  };
  // "rate limit" is matched regardless of case. A blank top-level error is ignored, and the ERROR
  // inside esearchresult is used. Each case stops after esearch.
  const Case cases[] = {
      {"a rate limit in any case", json{{"error", "API Rate Limit Exceeded"}}, FetchError::rate_limited()},
      {"another error keeps its text", json{{"error", "Invalid db name"}}, FetchError::shape("Invalid db name")},
      {"an esearch error beside an empty top-level one",
       json{{"error", " "}, {"esearchresult", {{"ERROR", "Search Backend failed: x"}, {"idlist", json::array()}}}},
       FetchError::shape("Search Backend failed: x")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AdapterHarness harness;
    harness.push_json(c.esearch);
    EXPECT_EQ(search_geo(harness.ctx(), "x", 10).error(), c.expected);
    EXPECT_EQ(harness.requests().size(), 1u);
  }

  AdapterHarness summary_error;
  summary_error.push_json(id_list(json{"1"}));
  // An error in the esummary answer is checked too, even beside a result object.
  summary_error.push_json(json{{"error", "too many requests: rate limit"}, {"result", json::object()}});
  EXPECT_EQ(search_geo(summary_error.ctx(), "x", 10).error(), FetchError::rate_limited());
}

TEST(GeoSearch, AnErrorTextNeverRepeatsTheKey) {
  AdapterHarness harness;
  set_key(harness, BearerCredential{std::string(KEY)});
  // Every copy of the key in the error text is replaced by "***".
  harness.push_json(json{{"error", "API key invalid: " + std::string(KEY) + " (" + std::string(KEY) + ")"}});
  const auto outcome = search_geo(harness.ctx(), "x", 10);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), FetchError::shape("API key invalid: *** (***)"));
}

TEST(GeoSearch, A403IsUnauthorizedOnlyWithAKey) {
  AdapterHarness keyless;
  keyless.push_status(403);
  // Without a key, a 403 is a refusal, and no api_key is sent.
  EXPECT_EQ(search_geo(keyless.ctx(), "x", 10).error(), FetchError::refused(403));
  EXPECT_EQ(keyless.sent_values("api_key"), std::vector<std::string>{""});

  AdapterHarness keyed;
  set_key(keyed, BearerCredential{std::string(KEY)});
  keyed.push_status(403);
  EXPECT_EQ(search_geo(keyed.ctx(), "x", 10).error(), FetchError::unauthorized(403));
  EXPECT_EQ(keyed.sent_values("api_key"), std::vector<std::string>{std::string(KEY)});
}

TEST(GeoMapper, BuildsTheAccessionPageWithTheSeriesAsAlias) {
  Dataset series = Dataset::new_("Sea ice microbes", "https://www.ncbi.nlm.nih.gov/geo/query/acc.cgi?acc=GSE1234");
  series.description = "Expression profiling.";
  series.publisher = "NCBI GEO";
  series.updated = "2019-03-07";

  Dataset curated = Dataset::new_("Curated set", "https://www.ncbi.nlm.nih.gov/geo/query/acc.cgi?acc=GDS999");
  curated.publisher = "NCBI GEO";
  curated.aliases = {"https://www.ncbi.nlm.nih.gov/geo/query/acc.cgi?acc=GSE1234"};

  // The url is the accession page and "2019/03/07" becomes "2019-03-07". The publisher is always
  // NCBI GEO.
  expect_mapped(geo_to_dataset, {
      {"a Series is its own Series",
       R"({"accession": "GSE1234", "title": "Sea ice microbes", "summary": "Expression profiling.",
           "pdat": "2019/03/07", "gse": "1234"})",
       series},
      {"a DataSet points to its Series",
       R"({"accession": "GDS999", "title": "Curated set", "gse": 1234})", curated},
      {"no accession", R"({"title": "T", "gse": "1"})", std::nullopt},
      {"no title", R"({"accession": "GSE1", "title": ""})", std::nullopt},
  });
}

}  // namespace geo_test
}  // namespace vlk
