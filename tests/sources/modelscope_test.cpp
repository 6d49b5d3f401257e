/*
 * Checks the ModelScope adapter: the request with its page size clamped to 100, the mapping from
 * one dataset object to a Dataset, and the reading of LastUpdatedTime as seconds or milliseconds.
 * It also checks the search, which needs a Data key in the answer. data_answer wraps items in the
 * Code and Data envelope that the search reads.
 */
#include "sources/modelscope.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

json data_answer(json items) { return json{{"Code", 200}, {"Data", std::move(items)}}; }

TEST(ModelscopeRequest, SendsTheQueryAClampedPageSizeAndPageOne) {
  AdapterHarness harness;
  expect_request(modelscope_request(harness.agent(), "chinese poetry", 10),
                 {.url = "https://www.modelscope.cn/api/v1/dolphin/datasets",
                  .query = {{"Query", "chinese poetry"}, {"PageSize", "10"}, {"PageNumber", "1"}}});
  // A count of 150 is sent as PageSize 100, the second query pair.
  EXPECT_EQ(modelscope_request(harness.agent(), "q", 150).query_pairs[1].second, "100");
  expect_zero_count_asks_for_one(search_modelscope, data_answer(json::array({{{"Namespace", "a"}, {"Name", "b"}}})),
                                 "PageSize");
}

TEST(ModelscopeMapper, BuildsTheRecordAndItsDay) {
  // Title and landing page both use Namespace/Name, the namespace is the publisher, the HTML tag
  // is stripped from the description, and Downloads of 0 is kept as popularity 0.
  Dataset full = Dataset::new_("modelscope/chinese-poetry", "https://www.modelscope.cn/datasets/modelscope/chinese-poetry");
  full.description = "Classical poems of China.";
  full.publisher = "modelscope";
  full.license = "Apache License 2.0";
  full.updated = "2023-11-14";
  full.size_bytes = 4096;
  full.popularity = 0;

  // The same instant as a string of seconds maps to the same day as the millisecond number above,
  // and a StorageSize of 0 leaves size_bytes unset.
  Dataset seconds = Dataset::new_("a/b", "https://www.modelscope.cn/datasets/a/b");
  seconds.publisher = "a";
  seconds.updated = "2023-11-14";

  expect_mapped(modelscope_to_dataset, {
      {"every field, milliseconds",
       R"({"Namespace": "modelscope", "Name": "chinese-poetry", "Description": "Classical <b>poems</b> of China.",
           "License": "Apache License 2.0", "LastUpdatedTime": 1700000000000, "StorageSize": 4096, "Downloads": 0})",
       full},
      {"the same instant in seconds, a size of 0",
       R"({"Namespace": "a", "Name": "b", "LastUpdatedTime": "1700000000", "StorageSize": 0})", seconds},
      {"no namespace", R"({"Name": "b"})", std::nullopt},
      {"no name", R"({"Namespace": "a"})", std::nullopt},
  });
}

TEST(ModelscopeMapper, TheMillisecondsBoundary) {
  struct Case {
    json time;
    std::optional<std::string> day;
  };
  // Values up to 100000000000 are read as seconds and larger ones as milliseconds; a day past the
  // year 9999, or a value that is not a time, leaves updated empty while the record is still
  // built.
  const Case cases[] = {
      {0, "1970-01-01"},
      {100000000000ULL, "5138-11-16"},  // exactly the boundary: seconds
      {100000000001ULL, "1973-03-03"},  // above it: milliseconds
      {1700000000000000ULL, std::nullopt},  // microseconds read as milliseconds: past the year 9999
      {"not a time", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time.dump());
    const auto record = modelscope_to_dataset(json{{"Namespace", "a"}, {"Name", "b"}, {"LastUpdatedTime", c.time}});
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->updated, c.day);
  }
}

TEST(ModelscopeSearch, TheDataKeyMustBeThere) {
  AdapterHarness null_data;
  // A null Data counts as no items, so the search returns an empty list.
  null_data.push_json(data_answer(nullptr));
  EXPECT_TRUE(search_modelscope(null_data.ctx(), "q", 10)->empty());

  // An error envelope without Data, or a bare array, is a shape failure.
  for (const json& answer : {json{{"Code", 10010}, {"Message", "error"}}, json::array()}) {
    AdapterHarness harness;
    harness.push_json(answer);
    EXPECT_EQ(search_modelscope(harness.ctx(), "q", 10).error(), FetchError::shape("no Data array"));
  }

  AdapterHarness bounded;
  // The first item has no Namespace and is skipped without using up the count of 2, so a/1 and a/2
  // are returned.
  bounded.push_json(data_answer(json::array({{{"Name", "skipped"}},
                                             {{"Namespace", "a"}, {"Name", "1"}},
                                             {{"Namespace", "a"}, {"Name", "2"}},
                                             {{"Namespace", "a"}, {"Name", "3"}}})));
  EXPECT_EQ(titles_of(*search_modelscope(bounded.ctx(), "q", 2)), (std::vector<std::string>{"a/1", "a/2"}));
}

}  // namespace
}  // namespace vlk
