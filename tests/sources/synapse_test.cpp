/*
 * Tests the Synapse search adapter. It covers the POST body that build_synapse_request makes and
 * how search_synapse splits a query, asking first for datasets and then for projects to fill the
 * remaining count. It also covers how synapse_to_dataset maps a hit and how synapse_hits reads an
 * answer. Each test queues JSON answers or statuses on an AdapterHarness, then inspects the
 * records, the errors and the recorded requests.
 */
#include "sources/synapse.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace synapse_test {

using nlohmann::json;
using namespace testing_support;

// Builds a search answer whose found count equals the number of names. Each hit has the id "syn"
// plus its name, and that name, so mapped titles equal the names given.
json hits(const std::vector<std::string>& names) {
  json items = json::array();
  for (const auto& name : names) items.push_back({{"id", "syn" + name}, {"name", name}});
  return json{{"found", names.size()}, {"hits", items}};
}

// Parses a request's body; a request without one yields JSON null.
json sent_body(const WireRequest& request) { return json::parse(request.body.value_or("null")); }

// The body carries a node_type filter, the words as queryTerm and the size, and it is sent to the
// search endpoint with no query string.
TEST(SynapseRequest, PostsTheNodeTypeTheWordsAndTheSize) {
  AdapterHarness harness;
  const std::vector<std::string_view> words = {"tumor", "RNA-seq"};
  expect_request(build_synapse_request(harness.agent(), "dataset", words, 6),
                 {.url = "https://repo-prod.prod.sagebase.org/repo/v1/search",
                  .query = {},
                  .body = json::parse(R"({"booleanQuery": [{"key": "node_type", "value": "dataset"}],
                                          "queryTerm": ["tumor", "RNA-seq"], "size": 6})")});
}

// The query is split on runs of spaces and tabs, and each word is sent with its case kept, with
// "AND" sent as a plain word. Two answers are queued because a search makes a dataset request and
// then a project request. A query of only spaces still sends its requests, with an empty
// queryTerm.
TEST(SynapseRequest, OnTheWireTheWordsGoOutUnchangedAndABlankQueryStillAsks) {
  AdapterHarness harness;
  harness.push_json(hits({}));
  harness.push_json(hits({}));
  ASSERT_TRUE(search_synapse(harness.ctx(), "  Tumor\tAND  brain ", 10).has_value());
  const auto requests = harness.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].post);
  EXPECT_EQ(sent_body(requests[0])["queryTerm"], json::parse(R"(["Tumor", "AND", "brain"])"));
  EXPECT_EQ(sent_body(requests[1])["booleanQuery"][0]["value"], "project");
  EXPECT_NE(std::find(requests[0].headers.begin(), requests[0].headers.end(),
                      std::pair<std::string, std::string>{"Content-Type", "application/json; charset=utf-8"}),
            requests[0].headers.end());

  AdapterHarness blank;
  blank.push_json(hits({}));
  blank.push_json(hits({}));
  ASSERT_TRUE(search_synapse(blank.ctx(), "   ", 10).has_value());
  EXPECT_EQ(sent_body(blank.requests()[0])["queryTerm"], json::array());
}

// The URL is the Synapse page for the id, and the description loses its markdown. modified_on
// becomes a day: values up to 100000000000 are read as seconds and larger ones as milliseconds. So
// 1700000000000 and 1700000000 both give 2023-11-14, and the boundary, read as seconds, gives
// 5138-11-16. Microseconds read as milliseconds land past 9999, so no day is set, and none is set
// for non-digit text. Hits without an id or a non-blank name are skipped.
TEST(SynapseMapper, BuildsTheEntityPageAndTheDayOfItsLastChange) {
  Dataset full = Dataset::new_("Brain atlas", "https://www.synapse.org/Synapse:syn123");
  full.description = "Atlas of bold regions.";
  full.updated = "2023-11-14";
  // Expected record for id syn1 and title T, with only the updated day set.
  const auto on = [](const char* day) {
    Dataset record = Dataset::new_("T", "https://www.synapse.org/Synapse:syn1");
    record.updated = day;
    return record;
  };

  expect_mapped(synapse_to_dataset, {
      {"every field",
       R"({"id": "syn123", "name": "Brain atlas", "description": "# Atlas\nof **bold** regions.",
           "modified_on": 1700000000000})",
       full},
      {"seconds", R"({"id": "syn1", "name": "T", "modified_on": 1700000000})", on("2023-11-14")},
      {"the boundary counts as seconds", R"({"id": "syn1", "name": "T", "modified_on": 100000000000})",
       on("5138-11-16")},
      {"digits as a text", R"({"id": "syn1", "name": "T", "modified_on": "1700000000000"})", on("2023-11-14")},
      {"microseconds land past the year 9999", R"({"id": "syn1", "name": "T", "modified_on": 1700000000000000})",
       Dataset::new_("T", "https://www.synapse.org/Synapse:syn1")},
      {"no time", R"({"id": "syn1", "name": "T", "modified_on": "yesterday"})",
       Dataset::new_("T", "https://www.synapse.org/Synapse:syn1")},
      {"no name", R"({"id": "syn1"})", std::nullopt},
      {"an empty name", R"({"id": "syn1", "name": "  "})", std::nullopt},
      {"no id", R"({"name": "T"})", std::nullopt},
  });
}

// An answer needs a hits or found key, or it is the shape error "no hits". A found count alone, or
// hits that is not an array, gives no records, and hits past the limit are cut off.
TEST(SynapseHits, NeedsHitsOrFound) {
  EXPECT_EQ(synapse_hits(json::parse(R"({"total": 3})"), 5).error(), FetchError::shape("no hits"));
  EXPECT_EQ(synapse_hits(json::array(), 5).error(), FetchError::shape("no hits"));
  EXPECT_TRUE(synapse_hits(json::parse(R"({"found": 0})"), 5)->empty());
  EXPECT_TRUE(synapse_hits(json::parse(R"({"hits": {"a": 1}})"), 5)->empty());
  EXPECT_EQ(titles_of(*synapse_hits(hits({"a", "b", "c"}), 2)), (std::vector<std::string>{"a", "b"}));
}

// With a limit of 10 and four datasets, the project request asks for 6. The nameless project is
// dropped without taking a place, so p1 through p6 fill the six places and p7 is left out.
TEST(SynapseSearch, DatasetsFirstThenProjectsForWhatIsLeft) {
  AdapterHarness harness;
  harness.push_json(hits({"d1", "d2", "d3", "d4"}));
  json projects = hits({"p1", "p2", "p3", "p4", "p5", "p6", "p7"});
  projects["hits"].insert(projects["hits"].begin(), json{{"id", "syn0"}});  // no name: skipped, not counted
  harness.push_json(projects);
  const auto records = search_synapse(harness.ctx(), "brain", 10);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records),
            (std::vector<std::string>{"d1", "d2", "d3", "d4", "p1", "p2", "p3", "p4", "p5", "p6"}));
  const auto requests = harness.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(sent_body(requests[0])["size"], 10);
  EXPECT_EQ(sent_body(requests[1])["size"], 6);
  EXPECT_EQ(sent_body(requests[1])["booleanQuery"][0]["value"], "project");
}

// Three datasets fill a limit of three, so no project request follows. A limit of zero makes no
// request at all.
TEST(SynapseSearch, AFullDatasetAnswerOrACountOfZeroAsksNoMore) {
  AdapterHarness full;
  full.push_json(hits({"d1", "d2", "d3"}));
  EXPECT_EQ(search_synapse(full.ctx(), "brain", 3)->size(), 3u);
  EXPECT_EQ(full.requests().size(), 1u);

  AdapterHarness zero;
  EXPECT_TRUE(search_synapse(zero.ctx(), "brain", 0)->empty());
  EXPECT_TRUE(zero.requests().empty());
}

// A dataset answer with only a found count still leads on to the project request. A malformed or
// failing project answer fails the whole search, and the datasets already read are lost.
TEST(SynapseSearch, AFoundOnlyAnswerGoesOnButAProjectFailureDropsTheDatasets) {
  AdapterHarness found_only;
  found_only.push_json(json{{"found", 0}});
  found_only.push_json(hits({"p1"}));
  EXPECT_EQ(titles_of(*search_synapse(found_only.ctx(), "brain", 10)), std::vector<std::string>{"p1"});

  for (const json& bad : {json::array(), json{{"total", 1}}}) {
    AdapterHarness shapeless;
    shapeless.push_json(hits({"d1"}));
    shapeless.push_json(bad);
    EXPECT_EQ(search_synapse(shapeless.ctx(), "brain", 10).error(), FetchError::shape("no hits"));
  }

  AdapterHarness failing;
  failing.push_json(hits({"d1"}));
  failing.push_status(503);
  EXPECT_EQ(search_synapse(failing.ctx(), "brain", 10).error(), FetchError::status(503));
}

// A flag raised beforehand stops the search before any request. stop_after(1) raises it after the
// first request, so the project request is never sent and the dataset already found is discarded.
TEST(SynapseSearch, TheStopFlagIsReadBeforeEachRequest) {
  AdapterHarness before;
  before.stop.store(true);
  EXPECT_EQ(search_synapse(before.ctx(), "brain", 10).error(), FetchError::stopped());
  EXPECT_TRUE(before.requests().empty());

  AdapterHarness between;
  between.push_json(hits({"d1"}));
  between.stop_after(1);
  EXPECT_EQ(search_synapse(between.ctx(), "brain", 10).error(), FetchError::stopped());
  EXPECT_EQ(between.requests().size(), 1u);
}

}  // namespace synapse_test
}  // namespace vlk
