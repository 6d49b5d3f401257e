/*
 * Checks the CELLxGENE adapter. One request fetches every collection with the catalog timeout. The
 * mapper gives each collection the same fixed publisher and licence and its revised or else
 * published date. The listing needs the answer to be a bare JSON list and keeps every mappable
 * entry without a cap.
 */
#include "sources/cellxgene.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

TEST(CellxgeneRequest, AsksForEveryCollection) {
  AdapterHarness harness;
  expect_request(build_cellxgene_request(harness.agent()),
                 {.url = "https://api.cellxgene.cziscience.com/curation/v1/collections",
                  .query = {},
                  .timeout = std::chrono::seconds(90)});
}

TEST(CellxgeneMapper, TheSamePublisherAndLicenceForEveryCollection) {
  const auto collection = [](const char* title, const char* id, std::optional<std::string> updated) {
    Dataset record = Dataset::new_(title, std::string("https://cellxgene.cziscience.com/collections/") + id);
    record.publisher = "CZ CELLxGENE Discover";
    record.license = "CC-BY-4.0";
    record.updated = std::move(updated);
    return record;
  };
  Dataset described = collection("Lung atlas", "c1", "2024-03-05");
  described.description = "Single-cell atlas of the human lung.";

  // The input licence and publisher are ignored in favour of the fixed ones. The date is the day
  // part of revised_at, or published_at when revised_at is absent, and bold tags are stripped from
  // the description.
  expect_mapped(cellxgene_to_dataset, {
      {"revised",
       R"({"name": "Lung atlas", "collection_url": "https://cellxgene.cziscience.com/collections/c1",
           "description": "Single-cell atlas of the <b>human</b> lung.", "license": "CC0",
           "revised_at": "2024-03-05T10:00:00Z", "published_at": "2023-01-01"})",
       described},
      {"only published",
       R"({"name": "Heart", "collection_url": "https://cellxgene.cziscience.com/collections/c2",
           "published_at": "2023-01-01", "publisher": "Someone else"})",
       collection("Heart", "c2", "2023-01-01")},
      {"no dates", R"({"name": "Kidney", "collection_url": "https://cellxgene.cziscience.com/collections/c3"})",
       collection("Kidney", "c3", std::nullopt)},
      {"no collection address", R"({"name": "Liver", "collection_id": "c4"})", std::nullopt},
      {"no name", R"({"collection_url": "https://cellxgene.cziscience.com/collections/c5"})", std::nullopt},
  });
}

TEST(CellxgeneListing, NeedsABareListAndKeepsEveryEntry) {
  AdapterHarness harness;
  json answer = json::array();
  // All 150 entries are kept; the 151st has no address and is dropped without failing the listing.
  for (int i = 0; i < 150; ++i) {
    const std::string n = std::to_string(i);
    answer.push_back({{"name", "C" + n}, {"collection_url", "https://example.org/" + n}});
  }
  answer.push_back({{"name", "no address"}});
  harness.push_json(answer);
  const auto records = list_cellxgene(harness.ctx());
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(records->size(), 150u);

  // An object wrapping the list is refused, while an empty list is a valid empty result.
  EXPECT_EQ(cellxgene_collections(json::parse(R"({"collections": []})")).error(),
            FetchError::shape("expected a list of collections"));
  EXPECT_TRUE(cellxgene_collections(json::array())->empty());
}

}  // namespace
}  // namespace vlk
