/*
 * Checks the Fiscal Data adapter. It lists every dataset from the metadata endpoint in one
 * request, with no query. Each item is mapped to its dataset page, with the newest API update date
 * and a publisher under the Treasury. The answer must be a list, and items without a path or title
 * are skipped.
 */
#include "sources/fiscal_data.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

TEST(FiscalDataRequest, AsksTheMetadataEndpointWithTheCatalogTimeout) {
  AdapterHarness harness;
  // No query is sent, and the timeout is 90 seconds.
  expect_request(build_fiscal_data_request(harness.agent()),
                 {.url = "https://api.fiscaldata.treasury.gov/services/dtg/metadata/",
                  .query = {},
                  .timeout = std::chrono::seconds(90)});
}

TEST(FiscalDataMapper, TheDatasetPageTheNewestApiUpdateAndThePublisher) {
  // The url is the datasets base plus dataset_path plus a trailing slash. The publisher gets the
  // "U.S. Treasury, " prefix.
  Dataset full = Dataset::new_("Debt to the Penny", "https://fiscaldata.treasury.gov/datasets/debt-to-the-penny/");
  full.description = "Total public debt outstanding, reported each day.";
  full.publisher = "U.S. Treasury, Bureau of the Fiscal Service";
  full.updated = "2025-03-01";

  Dataset long_only = Dataset::new_("Monthly Statement", "https://fiscaldata.treasury.gov/datasets/mts/");
  long_only.description = "The long description.";

  // updated is the latest last_updated among the apis. From 2024-01-05, 2025-03-01 and 2023-12-31
  // it picks 2025-03-01, and an entry with no date is ignored.
  expect_mapped(fiscal_data_to_dataset, {
      {"every field, the newest of three updates",
       R"({"dataset_path": "debt-to-the-penny", "title": "Debt to the Penny",
           "short_description": "Total public debt outstanding, reported each day.",
           "long_description": "Not this one.", "publisher": "Bureau of the Fiscal Service",
           "apis": [{"last_updated": "2024-01-05"}, {"last_updated": "2025-03-01"}, {"last_updated": "2023-12-31"},
                    {"endpoint": "no date"}]})",
       full},
      {"the long description when there is no short one; no apis",
       R"({"dataset_path": "mts", "title": "Monthly Statement", "short_description": "  ",
           "long_description": "<p>The long description.</p>"})",
       long_only},
      {"apis that are no list", R"({"dataset_path": "mts", "title": "Monthly Statement",
                                    "long_description": "The long description.", "apis": {"last_updated": "2020-01-01"}})",
       long_only},
      {"no dataset path", R"({"title": "No path"})", std::nullopt},
      {"no title", R"({"dataset_path": "x"})", std::nullopt},
  });
}

TEST(FiscalDataDatasets, TheAnswerMustBeAList) {
  // The middle item has no path and is skipped. The items around it keep their order.
  const auto records = fiscal_data_datasets(json::parse(R"([{"dataset_path": "a", "title": "A"}, {"title": "skip"},
                                                          {"dataset_path": "c", "title": "C"}])"));
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"A", "C"}));
  EXPECT_TRUE(fiscal_data_datasets(json::array())->empty());
  for (const char* body : {R"({"data": []})", "null", "\"x\""}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(fiscal_data_datasets(json::parse(body)).error(), FetchError::shape("expected a list of datasets"));
  }
}

TEST(FiscalDataListing, OneRequestEveryDataset) {
  AdapterHarness harness;
  harness.push_json(json::parse(R"([{"dataset_path": "a", "title": "A"}, {"dataset_path": "b", "title": "B"}])"));
  const auto records = list_fiscal_data(harness.ctx());
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(harness.requests().size(), 1u);

  AdapterHarness object;
  object.push_json(json{{"datasets", json::array()}});
  // A list wrapped in an object is still a shape failure.
  EXPECT_EQ(list_fiscal_data(object.ctx()).error(), FetchError::shape("expected a list of datasets"));
}

}  // namespace
}  // namespace vlk
