/*
 * Tests the PhysioNet adapter. It fetches the whole published-project listing in one request
 * instead of searching, maps each project version to a Dataset, and keeps only the latest version
 * of resources that are neither software nor models. The version DOI is preferred as the record's
 * DOI, and the project's core DOI is kept as an alias or used instead.
 */
#include "sources/physionet.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

TEST(PhysionetRequest, AsksForThePublishedProjects) {
  AdapterHarness harness;
  // The request has no query pairs and carries a 90-second timeout.
  expect_request(build_physionet_request(harness.agent()),
                 {.url = "https://physionet.org/api/v1/projects/published/",
                  .query = {},
                  .timeout = std::chrono::seconds(90)});
}

TEST(PhysionetMapper, TheVersionDoiFirstAndTheProjectDoiAsAlias) {
  // The address is built from the slug and the version. The version DOI becomes the record's DOI,
  // and the core DOI, lower-cased, becomes an alias.
  Dataset full = Dataset::new_("MIMIC-IV Demo", "https://physionet.org/content/mimic-iv-demo/2.2/");
  full.description = "A demo of MIMIC-IV.";
  full.doi = "10.13026/aaa-bbb";
  full.license = "Open Data Commons Open Database License v1.0";
  full.size_bytes = 1000;
  full.updated = "2023-01-06";
  full.aliases = {"10.13026/ccc-ddd"};

  // With only a core DOI, that DOI becomes the record's DOI and there is no alias.
  Dataset core_only = Dataset::new_("Core", "https://physionet.org/content/core/1.0/");
  core_only.doi = "10.13026/ccc-ddd";
  // The version DOI, given as a resolver link, equals the core DOI. It is kept once as the DOI and
  // is not repeated as an alias.
  Dataset same = core_only;
  same.title = "Same";
  same.url = "https://physionet.org/content/same/1.0/";
  // The version DOI text "pending" yields no DOI. The core DOI is then listed as an alias and not
  // promoted to the DOI.
  Dataset not_a_doi = Dataset::new_("Odd", "https://physionet.org/content/odd/1.0/");
  not_a_doi.aliases = {"10.13026/ccc-ddd"};

  // Only the boolean false rejects a project as an older version; the text "false" is kept.
  // Software and models are excluded only when the resource type is spelled in exactly that case.
  expect_mapped(physionet_to_dataset, {
      {"every field",
       R"({"slug": "mimic-iv-demo", "version": "2.2", "title": "MIMIC-IV Demo", "abstract": "A demo of MIMIC-IV.",
           "version_doi": "10.13026/aaa-bbb", "core_doi": "10.13026/CCC-DDD",
           "license": {"name": "Open Data Commons Open Database License v1.0"}, "main_storage_size": 1000,
           "publish_date": "2023-01-06", "is_latest_version": true, "resource_type": "Database"})",
       full},
      {"only a core DOI", R"({"slug": "core", "version": "1.0", "title": "Core", "core_doi": "10.13026/ccc-ddd"})",
       core_only},
      {"the same DOI twice",
       R"({"slug": "same", "version": "1.0", "title": "Same", "version_doi": "https://doi.org/10.13026/ccc-ddd",
           "core_doi": "10.13026/ccc-ddd"})",
       same},
      {"a version DOI text without a DOI",
       R"({"slug": "odd", "version": "1.0", "title": "Odd", "version_doi": "pending", "core_doi": "10.13026/ccc-ddd"})",
       not_a_doi},
      {"an older version", R"({"slug": "a", "version": "1.0", "title": "A", "is_latest_version": false})",
       std::nullopt},
      {"the latest flag as a text",
       R"({"slug": "a", "version": "1.0", "title": "A", "is_latest_version": "false"})",
       Dataset::new_("A", "https://physionet.org/content/a/1.0/")},
      {"software", R"({"slug": "a", "version": "1.0", "title": "A", "resource_type": "Software"})", std::nullopt},
      {"a model", R"({"slug": "a", "version": "1.0", "title": "A", "resource_type": "Model"})", std::nullopt},
      {"software in lower case", R"({"slug": "a", "version": "1.0", "title": "A", "resource_type": "software"})",
       Dataset::new_("A", "https://physionet.org/content/a/1.0/")},
      {"no version", R"({"slug": "a", "title": "A"})", std::nullopt},
      {"no slug", R"({"version": "1.0", "title": "A"})", std::nullopt},
      {"no title", R"({"slug": "a", "version": "1.0"})", std::nullopt},
  });
}

TEST(PhysionetListing, KeepsTheLatestVersionOfEachProject) {
  AdapterHarness harness;
  // The older ECG version is dropped by its flag, EEG is kept without a flag, and the software
  // entry is dropped.
  harness.push_json(json::parse(R"([
      {"slug": "ecg", "version": "1.0.0", "title": "ECG, old", "is_latest_version": false},
      {"slug": "ecg", "version": "1.1.0", "title": "ECG", "is_latest_version": true},
      {"slug": "eeg", "version": "2.0", "title": "EEG"},
      {"slug": "tool", "version": "1.0", "title": "Tool", "resource_type": "Software"}])"));
  const auto records = list_physionet(harness.ctx());
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"ECG", "EEG"}));
  EXPECT_EQ((*records)[0].url, "https://physionet.org/content/ecg/1.1.0/");

  // physionet_projects needs a top-level array. An object is a shape failure even when it holds a
  // projects list, while an empty array is an empty success.
  EXPECT_EQ(physionet_projects(json::parse(R"({"projects": []})")).error(),
            FetchError::shape("expected a list of projects"));
  EXPECT_TRUE(physionet_projects(json::array())->empty());
}

}  // namespace
}  // namespace vlk
