/*
 * Checks the NOMAD listing adapter, which walks the whole dataset catalogue by continuation value
 * instead of searching. build_nomad_request adds page_after_value only when a value is given, and
 * nomad_page turns one answer into records plus the next value. list_nomad repeats request and
 * parse, ending on an absent or empty value, on a value equal to the one just sent, or after
 * twenty pages. A failure on any page, or a raised stop flag, turns the whole listing into an
 * error.
 */
#include "sources/nomad.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

// A page of datasets named by `names`, handing out `next` (null leaves it out).
json nomad_answer(const std::vector<std::string>& names, const json& next) {
  json data = json::array();
  for (const auto& name : names) data.push_back({{"dataset_id", "id-" + name}, {"dataset_name", name}});
  json answer = {{"data", data}, {"pagination", {{"page_size", 1000}}}};
  // Leaving next out lets a test build a final page that has no continuation value.
  if (!next.is_null()) answer["pagination"]["next_page_after_value"] = next;
  return answer;
}

// The first page carries only page_size, and both forms use the 90-second timeout.
TEST(NomadRequest, TheContinuationValueGoesOnlyOnLaterPages) {
  AdapterHarness harness;
  expect_request(build_nomad_request(harness.agent(), std::nullopt),
                 {.url = "https://nomad-lab.eu/prod/v1/api/v1/datasets/",
                  .query = {{"page_size", "1000"}},
                  .timeout = std::chrono::seconds(90)});
  expect_request(build_nomad_request(harness.agent(), "abc"),
                 {.url = "https://nomad-lab.eu/prod/v1/api/v1/datasets/",
                  .query = {{"page_size", "1000"}, {"page_after_value", "abc"}},
                  .timeout = std::chrono::seconds(90)});
}

// The DOI is lowered, the creation time is cut to its date, and the URL is the GUI page for the
// dataset id. A null DOI leaves doi unset, and both id and name are required.
TEST(NomadMapper, BuildsTheDatasetPage) {
  Dataset full = Dataset::new_("Perovskite band gaps", "https://nomad-lab.eu/prod/v1/gui/dataset/id/X1y2");
  full.doi = "10.17172/nomad/2021.01.01-1";
  full.updated = "2021-01-01";
  expect_mapped(nomad_to_dataset, {
      {"every field",
       R"({"dataset_id": "X1y2", "dataset_name": "Perovskite band gaps", "doi": "10.17172/NOMAD/2021.01.01-1",
           "dataset_create_time": "2021-01-01T12:00:00+00:00", "user_id": "u"})",
       full},
      {"no DOI", R"({"dataset_id": "a", "dataset_name": "A", "doi": null})",
       Dataset::new_("A", "https://nomad-lab.eu/prod/v1/gui/dataset/id/a")},
      {"no name", R"({"dataset_id": "a"})", std::nullopt},
      {"no id", R"({"dataset_name": "A"})", std::nullopt},
  });
}

// A numeric continuation value comes back as its decimal text, and a page without data still
// yields its next value.
TEST(NomadPage, ReadsTheContinuationValueAsText) {
  EXPECT_EQ(nomad_page(nomad_answer({"a"}, "next-1")).next, "next-1");
  EXPECT_EQ(nomad_page(nomad_answer({"a"}, 1700000000)).next, "1700000000");
  EXPECT_EQ(nomad_page(nomad_answer({"a"}, nullptr)).next, std::nullopt);
  const CursorPage without_data = nomad_page(json::parse(R"({"pagination": {"next_page_after_value": "n"}})"));
  EXPECT_TRUE(without_data.records.empty());
  EXPECT_EQ(without_data.next, "n");
}

// The second page has no data, yet its value 2 is followed. The third page's empty value ends the
// listing, so no fourth request is made.
TEST(NomadListing, FollowsTheContinuationValueUntilItEnds) {
  AdapterHarness harness;
  harness.push_json(nomad_answer({"a", "b"}, "v1"));
  harness.push_json(json::parse(R"({"pagination": {"next_page_after_value": 2}})"));  // no data: goes on
  harness.push_json(nomad_answer({"c"}, ""));
  const auto records = list_nomad(harness.ctx());
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"a", "b", "c"}));
  // The first request carries no page_after_value, which sent_values reports as an empty text, as
  // the last check confirms.
  EXPECT_EQ(harness.sent_values("page_after_value"), (std::vector<std::string>{"", "v1", "2"}));
  EXPECT_EQ(harness.sent_queries()[0], (TextPairs{{"page_size", "1000"}}));
}

// Page 2 hands back v1, the value it was asked with. Its records are kept, but the listing stops
// and the third answer is never requested.
TEST(NomadListing, TheValueJustSentEndsTheListing) {
  AdapterHarness harness;
  harness.push_json(nomad_answer({"a"}, "v1"));
  harness.push_json(nomad_answer({"b"}, "v1"));
  harness.push_json(nomad_answer({"c"}, "v2"));
  EXPECT_EQ(titles_of(*list_nomad(harness.ctx())), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(harness.requests().size(), 2u);
}

// Twenty-one pages are queued, each with a fresh value, but only twenty are requested and read.
TEST(NomadListing, StopsAtTwentyPages) {
  AdapterHarness harness;
  for (int i = 0; i < 21; ++i) harness.push_json(nomad_answer({"d" + std::to_string(i)}, "v" + std::to_string(i)));
  const auto records = list_nomad(harness.ctx());
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(records->size(), 20u);
  EXPECT_EQ(harness.requests().size(), 20u);
}

// Pages a and b were read before the 502, yet only the error is returned. With the flag already
// set, no request is sent at all.
TEST(NomadListing, AFailureOrTheStopFlagDropsEarlierPages) {
  AdapterHarness failing;
  failing.push_json(nomad_answer({"a"}, "v1"));
  failing.push_json(nomad_answer({"b"}, "v2"));
  failing.push_status(502);
  EXPECT_EQ(list_nomad(failing.ctx()).error(), FetchError::status(502));
  EXPECT_EQ(failing.requests().size(), 3u);

  AdapterHarness before;
  before.stop.store(true);
  EXPECT_EQ(list_nomad(before.ctx()).error(), FetchError::stopped());
  EXPECT_TRUE(before.requests().empty());
}

}  // namespace
}  // namespace vlk
