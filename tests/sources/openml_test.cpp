/*
 * Checks the OpenML adapter, which fetches the whole active dataset list in one request and
 * reduces it locally. openml_listing keeps one record per exact name, taking the highest version
 * and placing it where that name first appeared. It skips elements that lack an id or a usable
 * name, and fails when data.dataset is not a non-empty list. openml_shape_text turns two qualities
 * into a row and feature count for the description.
 */
#include "sources/openml.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

// Wraps the dataset elements as data.dataset.
json listing(json datasets) { return json{{"data", {{"dataset", std::move(datasets)}}}}; }

// Without a version, the element has no version member at all.
json element(std::uint64_t id, std::string name, std::optional<std::uint64_t> version = std::nullopt) {
  json out = {{"did", id}, {"name", std::move(name)}, {"status", "active"}};
  if (version) out["version"] = *version;
  return out;
}

std::vector<std::string> urls_of(const std::vector<Dataset>& records) {
  std::vector<std::string> out;
  for (const auto& record : records) out.push_back(record.url);
  return out;
}

// The list size and status sit in the path, so the query is empty. Each record's URL is the short
// /d/ page for its did.
TEST(OpenmlRequest, AsksForTheWholeActiveListWithTheCatalogTimeout) {
  AdapterHarness harness;
  expect_request(openml_request(harness.agent()),
                 {.url = "https://www.openml.org/api/v1/json/data/list/limit/20000/status/active",
                  .query = {},
                  .timeout = std::chrono::seconds(90)});
  harness.push_json(listing(json::array({element(61, "iris", 1)})));
  const auto records = list_openml(harness.ctx());
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(shown(records->at(0)), shown(Dataset::new_("iris", "https://www.openml.org/d/61")));
}

// iris v3 (969) replaces v1 (61) in first place, and anneal v2 beats the later v1. kr-vs-kp has no
// versions and zoo ties at 2, so the first element of each stays. "Iris" counts as a separate
// name, and the text "5.0" reads as 5 features.
TEST(OpenmlListing, KeepsTheHighestVersionOfEachNameWhereTheNameFirstAppeared) {
  json newer = element(969, "iris", 3);
  newer["quality"] = json::array({{{"name", "NumberOfFeatures"}, {"value", "5.0"}},
                                  {{"name", "NumberOfInstances"}, {"value", 150}}});
  const json answer = listing(json::array({
      element(61, "iris", 1), element(2, "anneal", 2), newer, element(3, "anneal", 1), element(4, "kr-vs-kp"),
      element(5, "kr-vs-kp"), element(6, "Iris", 1), element(7, "zoo", 2), element(8, "zoo", 2),
  }));
  const auto records = openml_listing(answer);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(urls_of(*records), (std::vector<std::string>{"https://www.openml.org/d/969", "https://www.openml.org/d/2",
                                                         "https://www.openml.org/d/4", "https://www.openml.org/d/6",
                                                         "https://www.openml.org/d/7"}));
  EXPECT_EQ(records->at(0).title, "iris");
  EXPECT_EQ(records->at(0).description, "150 rows, 5 features");
  EXPECT_EQ(records->at(3).title, "Iris");
}

// Blank names are skipped, and so is "<b></b>", which has no text once its tags go.
TEST(OpenmlListing, SkipsElementsWithoutIdOrNameAndRecordsThatFinishRefuses) {
  const json answer = listing(json::array({
      {{"name", "no id"}}, {{"did", 1}}, {{"did", 2}, {"name", "  "}}, element(3, "<b></b>"), element(4, "kept"),
  }));
  const auto records = openml_listing(answer);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(urls_of(*records), std::vector<std::string>{"https://www.openml.org/d/4"});
}

// Text values are read as numbers, and the first numeric value for each name is used. Names must
// match exactly, and the qualities must be a list.
TEST(OpenmlShapeText, NeedsBothQualitiesAsNumbers) {
  struct Case {
    const char* name;
    const char* element;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"both", R"({"quality": [{"name": "NumberOfInstances", "value": "150.0"}, {"name": "NumberOfFeatures", "value": 5}]})",
       "150 rows, 5 features"},
      {"only one", R"({"quality": [{"name": "NumberOfInstances", "value": 150}]})", std::nullopt},
      {"a value that is no number is passed over for the next",
       R"({"quality": [{"name": "NumberOfInstances", "value": "many"}, {"name": "NumberOfInstances", "value": 7},
                        {"name": "NumberOfFeatures", "value": 2}]})",
       "7 rows, 2 features"},
      {"names compare exactly", R"({"quality": [{"name": "numberofinstances", "value": 1}, {"name": "NumberOfFeatures", "value": 2}]})",
       std::nullopt},
      {"qualities that are no list", R"({"quality": {"name": "NumberOfInstances", "value": 1}})", std::nullopt},
      {"no qualities", R"({})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(openml_shape_text(json::parse(c.element)), c.text);
  }
}

// An empty list, an object, a missing list, an error answer and a top-level array all give the
// same shape failure.
TEST(OpenmlListing, AMissingOrEmptyListFails) {
  for (const char* answer : {R"({"data": {"dataset": []}})", R"({"data": {"dataset": {}}})", R"({"data": {}})",
                             R"({"error": {"code": "372", "message": "No results"}})", "[]"}) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(openml_listing(json::parse(answer)).error(), FetchError::shape("no data.dataset list"));
  }
}

}  // namespace
}  // namespace vlk
