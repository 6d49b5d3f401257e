/*
 * Checks the Materials Project adapter: the fixed projects request with its field list, a limit of
 * 500 and a 90-second timeout, and the mapping from one project object to a Dataset. It also
 * checks the listing, which reads the data array from a single request. The mapper cases show how
 * name, title and long title combine into the record's title and description.
 */
#include "sources/materials_project.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

TEST(MaterialsProjectRequest, AsksForFiveHundredProjectsWithTheirFields) {
  AdapterHarness harness;
  expect_request(build_materials_project_request(harness.agent()),
                 {.url = "https://contribs-api.materialsproject.org/projects/",
                  .query = {{"_fields", "name,title,long_title,description,license"}, {"_limit", "500"}},
                  .timeout = std::chrono::seconds(90)});
}

TEST(MaterialsProjectMapper, TheLongTitleWithTheShortTitleInTheDescription) {
  // Every expected record shares the landing page built from the name abc and the Materials
  // Project publisher, so the cases differ only in title, description and licence.
  const auto project = [](const char* title, std::optional<std::string> description) {
    Dataset record = Dataset::new_(title, "https://contribs.materialsproject.org/projects/abc");
    record.description = std::move(description);
    record.publisher = "Materials Project";
    return record;
  };
  Dataset licensed = project("abc", std::nullopt);
  // Only the exact code CCA4 becomes CC-BY-4.0; lowercase cca4, or CC-BY-4.0 given directly,
  // leaves the licence empty.
  licensed.license = "CC-BY-4.0";

  // When the long title differs from the title, the long title becomes the title and the short one
  // is put before the description with ". ", e.g. Short and Text give "Short. Text". Equal titles
  // add nothing, and with no title the name stands in as the short title.
  expect_mapped(materials_project_to_dataset, {
      {"long title differs, with description",
       R"({"name": "abc", "title": "Short", "long_title": "A longer title", "description": "Text"})",
       project("A longer title", "Short. Text")},
      {"long title differs, no description", R"({"name": "abc", "title": "Short", "long_title": "A longer title"})",
       project("A longer title", "Short")},
      {"the same titles, with description",
       R"({"name": "abc", "title": "Same", "long_title": "Same", "description": "Text"})", project("Same", "Text")},
      {"the same titles, no description", R"({"name": "abc", "title": "Same", "long_title": "Same"})",
       project("Same", std::nullopt)},
      {"only a name", R"({"name": "abc"})", project("abc", std::nullopt)},
      {"a long title beside the name", R"({"name": "abc", "long_title": "Long"})", project("Long", "abc")},
      {"licence CCA4", R"({"name": "abc", "license": "CCA4"})", licensed},
      {"licence cca4", R"({"name": "abc", "license": "cca4"})", project("abc", std::nullopt)},
      {"licence CC-BY-4.0", R"({"name": "abc", "license": "CC-BY-4.0"})", project("abc", std::nullopt)},
      {"no name", R"({"title": "Short"})", std::nullopt},
  });
}

TEST(MaterialsProjectListing, AnAnswerWithoutDataIsAnEmptyListing) {
  // A missing data key, an empty data object or a top-level array all give an empty listing, not
  // an error.
  for (const char* answer : {R"({"total_count": 0})", R"({"data": {}})", "[]"}) {
    SCOPED_TRACE(answer);
    AdapterHarness harness;
    harness.push_json(json::parse(answer));
    const auto records = list_materials_project(harness.ctx());
    ASSERT_TRUE(records.has_value());
    EXPECT_TRUE(records->empty());
  }
  AdapterHarness harness;
  // The entry without a name is dropped, the others keep their order, and all come from one
  // request.
  harness.push_json(json::parse(R"({"data": [{"name": "a"}, {"title": "no name"}, {"name": "b"}]})"));
  EXPECT_EQ(titles_of(*list_materials_project(harness.ctx())), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(harness.requests().size(), 1u);
}

}  // namespace
}  // namespace vlk
