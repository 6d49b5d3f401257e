/*
 * Tests for the UCI adapter. They cover the request for the whole dataset list, the item mapper
 * that needs a non-negative id and a name, and list_uci reading the answer's "data" array. An item
 * that fails to map is dropped on its own, and a missing or non-array list reads as empty. An HTTP
 * error passes through as a status error.
 */
#include "sources/uci.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

TEST(UciRequest, AsksForTheWholeListWithoutQueryPairs) {
  AdapterHarness harness;
  expect_request(uci_request(harness.agent()), {.url = "https://archive.ics.uci.edu/api/datasets/list",
                                                .query = {},
                                                .timeout = std::chrono::seconds(90)});
}

TEST(UciMapper, NeedsAnIdAndAName) {
  // An id given as a number and an id given as numeric text both give the same /dataset/<id>
  // address, while a negative id is skipped.
  expect_mapped(uci_to_dataset, {
      {"id and name", R"({"id": 53, "name": "Iris"})", Dataset::new_("Iris", "https://archive.ics.uci.edu/dataset/53")},
      {"a numeric text id", R"({"id": "17", "name": "Breast Cancer"})",
       Dataset::new_("Breast Cancer", "https://archive.ics.uci.edu/dataset/17")},
      {"no id", R"({"name": "Iris"})", std::nullopt},
      {"a negative id", R"({"id": -1, "name": "Iris"})", std::nullopt},
      {"no name", R"({"id": 53})", std::nullopt},
  });
}

TEST(UciListing, ReadsEveryElementAndAMissingListIsEmpty) {
  AdapterHarness harness;
  json list = json::array();
  // There are 150 good items plus one without an id. A count of 150 shows that only the bad item
  // is dropped, not the list.
  for (int id = 1; id <= 150; ++id) list.push_back({{"id", id}, {"name", "set " + std::to_string(id)}});
  list.push_back({{"name", "no id"}});
  harness.push_json(json{{"status", 200}, {"data", list}});
  const auto records = list_uci(harness.ctx());
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(records->size(), 150u);
  EXPECT_EQ(records->back().url, "https://archive.ics.uci.edu/dataset/150");

  // An answer with no "data", with "data" as an object, or that is itself a bare array all list as
  // empty successes.
  for (const json& answer : {json{{"status", 200}}, json{{"data", json::object()}}, json::array()}) {
    AdapterHarness empty;
    empty.push_json(answer);
    const auto outcome = list_uci(empty.ctx());
    ASSERT_TRUE(outcome.has_value()) << answer.dump();
    EXPECT_TRUE(outcome->empty());
  }

  AdapterHarness failing;
  failing.push_status(500);
  EXPECT_EQ(list_uci(failing.ctx()).error(), FetchError::status(500));
}

}  // namespace
}  // namespace vlk
