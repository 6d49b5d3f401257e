/*
 * Tests the data.gov adapter: building the request, searching through the harness, and mapping
 * result objects to Dataset records. The harness records each request the adapter sends and
 * replays the bodies or statuses queued on it, so each test queues answers before calling
 * search_datagov and then inspects requests(). A key in the Datagov credential slot moves the
 * adapter from the catalog site to the gateway. For that reason, keyed and keyless cases use
 * separate harnesses, or build the keyless request before set_key.
 */
#include "sources/datagov.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace datagov_test {

using nlohmann::json;
using namespace testing_support;

// Key value the tests expect in the X-Api-Key header and must never find in a request URL.
constexpr const char* KEY = "datagov-secret-key";

// Stores KEY in the Datagov slot as a bearer credential read from DATAGOV_API_KEY; with it
// present, requests go to the gateway and are marked credentialed.
void set_key(AdapterHarness& harness) {
  harness.credentials.keys[slot_index(KeySlot::Datagov)] = SlotKey{BearerCredential{KEY}, EnvSource{"DATAGOV_API_KEY"}};
}

// Builds the smallest answer the mapper keeps: one result per title, with slug and title both set
// to that title.
json results(const std::vector<std::string>& titles) {
  json answer{{"results", json::array()}};
  for (const auto& title : titles) answer["results"].push_back({{"slug", title}, {"title", title}});
  return answer;
}

// One harness serves both calls, and the first request is built before set_key, so it shows the
// keyless form; the count passes through as per_page unchanged, 100 and then 250.
TEST(DatagovRequest, TheCatalogSiteWithoutAKeyAndTheGatewayWithIt) {
  AdapterHarness harness;
  expect_request(build_datagov_request(harness.agent(), harness.credentials, "crime", 100),
                 {.url = "https://catalog.data.gov/search", .query = {{"q", "crime"}, {"per_page", "100"}}});
  set_key(harness);
  expect_request(build_datagov_request(harness.agent(), harness.credentials, "crime", 250),
                 {.url = "https://api.gsa.gov/technology/datagov/v4/search",
                  .query = {{"q", "crime"}, {"per_page", "250"}},
                  .headers = {{"X-Api-Key", KEY}},
                  .credentialed = true});
}

// Keyless requests carry only the Accept header and may follow any redirect. Keyed requests carry
// the key only as a header, with none in the URL, and follow only same-origin redirects, so a
// redirect cannot take the header to another host.
TEST(DatagovSearch, TheKeyGoesOnlyToTheGatewayAndNeverFollowsARedirectElsewhere) {
  AdapterHarness keyless;
  keyless.push_json(results({"a"}));
  ASSERT_TRUE(search_datagov(keyless.ctx(), "crime", 10).has_value());
  ASSERT_EQ(keyless.requests().size(), 1u);
  EXPECT_TRUE(keyless.requests()[0].url.starts_with("https://catalog.data.gov/search?"));
  EXPECT_TRUE(keyless.requests()[0].headers.size() == 1u);  // Accept alone
  EXPECT_FALSE(keyless.requests()[0].same_origin_redirects_only);

  AdapterHarness keyed;
  set_key(keyed);
  keyed.push_json(results({"a"}));
  ASSERT_TRUE(search_datagov(keyed.ctx(), "crime", 10).has_value());
  const auto sent = keyed.requests().at(0);
  EXPECT_TRUE(sent.url.starts_with("https://api.gsa.gov/technology/datagov/v4/search?"));
  EXPECT_EQ(sent.url.find(KEY), std::string::npos);
  EXPECT_TRUE(sent.same_origin_redirects_only);
  EXPECT_NE(std::find(sent.headers.begin(), sent.headers.end(), std::pair<std::string, std::string>{"X-Api-Key", KEY}),
            sent.headers.end());
}

// Each keyed harness queues the rejection and then a good answer, so exactly one recorded request
// shows that the adapter does not retry without the key. Without a key, the same 403 is a refusal
// rather than unauthorized.
TEST(DatagovSearch, ARejectedKeyIsUnauthorizedAndNotAskedAgainWithoutIt) {
  for (const std::uint16_t status : {401, 403}) {
    SCOPED_TRACE(status);
    AdapterHarness keyed;
    set_key(keyed);
    keyed.push_status(status);
    keyed.push_json(results({"a"}));
    EXPECT_EQ(search_datagov(keyed.ctx(), "crime", 10).error(), FetchError::unauthorized(status));
    EXPECT_EQ(keyed.requests().size(), 1u);
  }
  AdapterHarness keyless;
  keyless.push_status(403);
  EXPECT_EQ(search_datagov(keyless.ctx(), "crime", 10).error(), FetchError::refused(403));
}

// Expected records for the cases below. Here the DOI is lowercased (10.1234/CRIME gives
// 10.1234/crime), the dcat publisher beats the organization name, only the date part of the
// modified time is kept, and a non-DOI landing page becomes an alias.
TEST(DatagovMapper, BuildsTheRecord) {
  Dataset full = Dataset::new_("Crime data", "https://catalog.data.gov/dataset/crime-data");
  full.description = "Incidents by city, reported daily.";
  full.publisher = "Department of Justice";
  full.doi = "10.1234/crime";
  full.license = "https://creativecommons.org/licenses/by/4.0/";
  full.updated = "2024-03-04";
  full.popularity = 42;
  full.aliases = {"https://example.gov/crime"};

  // The DOI "none" is rejected, so the doi:-prefixed identifier supplies it, lowercased. The
  // organization name is the publisher because dcat has none. The placeholder text ending in a
  // full stop is kept.
  Dataset identifier = Dataset::new_("Identifier DOI", "https://catalog.data.gov/dataset/ident");
  identifier.description = "No description found.";
  identifier.doi = "10.5555/ident";
  identifier.publisher = "Org";
  identifier.license = "https://example.gov/unknown-license/";

  // Holds only title and URL; it is shared by the tab and line-break cases, whose whitespace-split
  // text still matches the placeholder and is dropped.
  const Dataset placeholder = Dataset::new_("Placeholder", "https://catalog.data.gov/dataset/placeholder");

  Dataset landing = Dataset::new_("Landing DOI", "https://catalog.data.gov/dataset/landing");
  landing.doi = "10.7777/land";
  landing.aliases = {"https://doi.org/10.7777/LAND"};

  // Each case gives a name, the raw result object, and the expected record, or nullopt when the
  // object is skipped; the record URL is catalog.data.gov/dataset/ plus the slug.
  expect_mapped(datagov_to_dataset, {
      {"every field; the Markdown description as plain text",
       R"({"slug": "crime-data", "title": "Crime data",
           "description": "**Incidents** by [city](https://example.gov/cities), reported\n\ndaily.",
           "organization": {"name": "DOJ"}, "popularity": 42,
           "dcat": {"DOI": "10.1234/CRIME", "identifier": "10.5555/other",
                    "landingPage": "https://example.gov/crime", "publisher": {"name": "Department of Justice"},
                    "license": "https://creativecommons.org/licenses/by/4.0/",
                    "modified": "2024-03-04T05:06:07Z"}})",
       full},
      {"the placeholder with a full stop stays; an invalid DOI passes to the identifier",
       R"({"slug": "ident", "title": "Identifier DOI", "description": "No description found.",
           "organization": {"name": "Org"},
           "dcat": {"DOI": "none", "identifier": "doi:10.5555/IDENT",
                    "license": "https://example.gov/unknown-license/"}})",
       identifier},
      {"the exact placeholder is dropped; a DOI link landing page gives the DOI and the alias",
       R"({"slug": "landing", "title": "Landing DOI", "description": "No description found",
           "dcat": {"landingPage": "https://doi.org/10.7777/LAND",
                    "license": "https://example.gov/unknown-license"}})",
       landing},
      {"the placeholder split by a tab is still dropped",
       R"({"slug": "placeholder", "title": "Placeholder", "description": "No description\tfound"})", placeholder},
      {"the placeholder split by a line break is still dropped",
       R"({"slug": "placeholder", "title": "Placeholder", "description": "\r\nNo description\nfound\n"})",
       placeholder},
      {"no slug, even with a landing page",
       R"({"title": "T", "dcat": {"landingPage": "https://example.gov/t"}})", std::nullopt},
      {"no title", R"({"slug": "t"})", std::nullopt},
  });
}

// Only a doi.org link gives a DOI; a path that merely contains a 10. prefix leaves doi empty and
// is kept as an alias.
TEST(DatagovMapper, ALandingPageThatIsNoDoiLinkGivesNoDoi) {
  const auto mapped = datagov_to_dataset(json::parse(
      R"({"slug": "s", "title": "T", "dcat": {"landingPage": "https://example.gov/10.1234/looks-like-one"}})"));
  ASSERT_TRUE(mapped.has_value());
  EXPECT_EQ(mapped->doi, std::nullopt);
  EXPECT_EQ(mapped->aliases, std::vector<std::string>{"https://example.gov/10.1234/looks-like-one"});
}

// The slug-less result placed first is skipped without using up the count, so count 2 yields a and
// b and drops c.
TEST(DatagovSearch, MapsTheResultsUpToTheCount) {
  AdapterHarness harness;
  json answer = results({"a", "b", "c"});
  answer["results"].insert(answer["results"].begin(), json{{"title", "no slug"}});
  harness.push_json(answer);
  const auto records = search_datagov(harness.ctx(), "crime", 2);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"a", "b"}));
}

// A null or object results value, a missing results key and a top-level array all give the same
// shape error.
TEST(DatagovSearch, ResultsThatAreMissingOrNoArrayAreAShapeFailure) {
  for (const char* body : {R"({"results": null})", R"({"results": {}})", R"({"count": 0})", "[]"}) {
    SCOPED_TRACE(body);
    AdapterHarness harness;
    harness.push_json(json::parse(body));
    EXPECT_EQ(search_datagov(harness.ctx(), "crime", 10).error(), FetchError::shape("no results array"));
  }
}

}  // namespace datagov_test
}  // namespace vlk
