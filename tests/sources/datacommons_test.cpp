/*
 * Checks the Data Commons adapter, which resolves the query to statistical variables with an API
 * key sent in a header. Search reads the key from the harness credentials, builds the resolve
 * request, and reads the candidates of the first entity, keeping only those typed
 * StatisticalVariable. Without a key nothing is sent; a 401 or 403 reads as unauthorized, and the
 * error text carries neither the key nor an address.
 */
#include "sources/datacommons.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"
#include "support/fake_transport.hpp"

namespace vlk {
namespace datacommons_test {

using nlohmann::json;
using namespace testing_support;

// Puts the key into the Data Commons slot, tagged as coming from the named environment variable;
// search finds the key there.
void set_key(AdapterHarness& harness, Credential key) {
  harness.credentials.keys[slot_index(KeySlot::Datacommons)] =
      SlotKey{std::move(key), EnvSource{"DATACOMMONS_API_KEY"}};
}

// Each candidate's name is derived from its dcid, so titles show which candidates were kept.
json candidate(std::string dcid, std::vector<std::string> types) {
  return {{"dcid", dcid}, {"name", "Name of " + dcid}, {"typeOf", types}};
}

TEST(DatacommonsRequest, ResolvesTheQueryAsIndicatorsWithTheKeyHeader) {
  AdapterHarness harness;
  // The request is marked credentialed, and the key goes only into the X-API-Key header, not the
  // query.
  expect_request(build_datacommons_request(harness.agent(), BearerCredential{"dc-secret"}, "median income"),
                 {.url = "https://api.datacommons.org/v2/resolve",
                  .query = {{"nodes", "median income"}, {"resolver", "indicator"}},
                  .headers = {{"X-API-Key", "dc-secret"}},
                  .credentialed = true});
  // A user-and-key credential sends its key part alone.
  const Request basic = build_datacommons_request(harness.agent(), BasicCredential{"me", "dc-key"}, "gdp");
  EXPECT_EQ(basic.headers, (HeaderList{{"X-API-Key", "dc-key"}}));
}

TEST(DatacommonsMapper, KeepsStatisticalVariablesOnly) {
  Dataset named = Dataset::new_("Median Income of a Household", "https://datacommons.org/browser/Median_Income_Household");
  named.publisher = "Data Commons";
  Dataset unnamed = Dataset::new_("Count_Person", "https://datacommons.org/browser/Count_Person");
  unnamed.publisher = "Data Commons";

  // A candidate is kept only when typeOf is an array holding the exact text StatisticalVariable;
  // the name becomes the title with the dcid as fallback, the dcid builds the browser page address
  // and must pass the URL check, and the publisher is set to Data Commons.
  expect_mapped(datacommons_to_dataset, {
      {"a variable that is also a topic",
       R"({"dcid": "Median_Income_Household", "name": "Median Income of a Household",
           "typeOf": ["Topic", "StatisticalVariable"]})",
       named},
      {"no name: the dcid is the title", R"({"dcid": "Count_Person", "typeOf": ["StatisticalVariable"]})", unnamed},
      {"a topic only", R"({"dcid": "dc/topic/Income", "name": "Income", "typeOf": ["Topic"]})", std::nullopt},
      {"the type as a plain text", R"({"dcid": "X", "typeOf": "StatisticalVariable"})", std::nullopt},
      {"the type in another case", R"({"dcid": "X", "typeOf": ["statisticalvariable"]})", std::nullopt},
      {"no dcid", R"({"name": "No id", "typeOf": ["StatisticalVariable"]})", std::nullopt},
      {"a dcid that breaks the address", R"({"dcid": "two words", "typeOf": ["StatisticalVariable"]})",
       std::nullopt},
      {"not an object", R"(["StatisticalVariable"])", std::nullopt},
  });
}

TEST(DatacommonsCandidates, ReadsTheFirstEntityOnlyAndNeedsTheEntitiesMember) {
  const json answer = {{"entities",
                        {{{"node", "income"},
                          {"candidates",
                           {candidate("A", {"Topic"}), candidate("B", {"StatisticalVariable"}),
                            candidate("C", {"StatisticalVariable"}), candidate("D", {"StatisticalVariable"})}}},
                         {{"node", "poverty"}, {"candidates", {candidate("E", {"StatisticalVariable"})}}}}}};
  // Only the first entity's candidates are read, so the poverty entity's E never appears, and the
  // topic A is skipped.
  EXPECT_EQ(titles_of(*datacommons_candidates(answer, 10)),
            (std::vector<std::string>{"Name of B", "Name of C", "Name of D"}));
  // The cap of two counts kept variables only, so the skipped topic does not use up a place.
  EXPECT_EQ(titles_of(*datacommons_candidates(answer, 2)), (std::vector<std::string>{"Name of B", "Name of C"}));

  // An empty entity list, a first entity with no candidates, or candidates that are no array all
  // give an empty result rather than an error.
  EXPECT_TRUE(datacommons_candidates(json{{"entities", json::array()}}, 10)->empty());
  EXPECT_TRUE(datacommons_candidates(json::parse(R"({"entities": [{"node": "x"}]})"), 10)->empty());
  EXPECT_TRUE(datacommons_candidates(json::parse(R"({"entities": [{"candidates": {}}]})"), 10)->empty());
  for (const char* body : {R"({"results": []})", "[]", "null"}) {
    SCOPED_TRACE(body);
    // An object without entities, an array or null is a shape error.
    EXPECT_EQ(datacommons_candidates(json::parse(body), 10).error(), FetchError::shape("no entities array"));
  }
}

TEST(DatacommonsSearch, WithoutAKeyNothingIsSent) {
  AdapterHarness harness;
  harness.push_json(json{{"entities", json::array()}});
  // With no key set the search fails as unauthorized with 401 before any request is made.
  EXPECT_EQ(search_datacommons(harness.ctx(), "income", 10).error(), FetchError::unauthorized(401));
  EXPECT_TRUE(harness.requests().empty());
}

TEST(DatacommonsSearch, TheKeyGoesInItsHeaderAndNeverFollowsAnotherOrigin) {
  AdapterHarness harness;
  set_key(harness, BearerCredential{"dc-secret"});
  harness.push_json(json{{"entities", {{{"candidates", {candidate("B", {"StatisticalVariable"})}}}}}});
  const auto records = search_datacommons(harness.ctx(), "median income", 10);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), std::vector<std::string>{"Name of B"});

  const auto requests = harness.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(url_path_of(requests[0].url), "https://api.datacommons.org/v2/resolve");
  EXPECT_EQ(requests[0].headers, (HeaderList{{"X-API-Key", "dc-secret"}, {"Accept", "application/json"}}));
  // The sent request allows only same-origin redirects, and its URL holds no trace of the key.
  EXPECT_TRUE(requests[0].same_origin_redirects_only);
  EXPECT_EQ(requests[0].url.find("dc-secret"), std::string::npos);
}

TEST(DatacommonsSearch, ARejectedKeyReadsUnauthorizedAndItsTextHoldsNoKeyOrAddress) {
  for (const std::uint16_t status : {401, 403}) {
    AdapterHarness harness;
    set_key(harness, BearerCredential{"dc-secret"});
    harness.push_status(status);
    const auto outcome = search_datacommons(harness.ctx(), "income", 10);
    ASSERT_FALSE(outcome.has_value());
    // Both 401 and 403 map to unauthorized with the status kept; the formatted text contains
    // neither the key nor http.
    EXPECT_EQ(outcome.error(), FetchError::unauthorized(status));
    EXPECT_EQ(outcome.error().fmt().find("dc-secret"), std::string::npos);
    EXPECT_EQ(outcome.error().fmt().find("http"), std::string::npos);
  }
}

}  // namespace datacommons_test
}  // namespace vlk
