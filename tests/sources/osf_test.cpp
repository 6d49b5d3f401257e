/*
 * Tests the OSF adapter's request builder, its index-card mapper and its search, which sends the
 * request through the AdapterHarness fake transport and maps the answer's data array. The card and
 * cards helpers build the smallest index-card JSON the mapper accepts, so each search test only
 * has to choose titles. Search results are checked by title order, and failures are compared as
 * FetchError values.
 */
#include "sources/osf.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace osf_test {

using nlohmann::json;
using namespace testing_support;

// The title is also used as the address path, so every card gets a distinct @id. The title is
// wrapped as a list of @value objects, the shape the mapper reads titles from.
json card(const std::string& title) {
  return {{"@id", "https://osf.io/" + title}, {"title", {{{"@value", title}}}}};
}

// Always returns a "data" array, so an empty titles list gives an empty array rather than a
// missing key.
json cards(const std::vector<std::string>& titles) {
  json answer{{"data", json::array()}};
  for (const auto& title : titles) answer["data"].push_back(card(title));
  return answer;
}

TEST(OsfRequest, AsksForProjectsAndRegistrationsWithTheCountClamped) {
  AdapterHarness harness;
  struct Case {
    std::uint64_t per_source;
    const char* page_size;
  };
  // Each case pairs a per-source count with the page[size] text expected. 10 passes unchanged, 0
  // is raised to 1 and 101 is lowered to 100, so the sent size stays within 1 to 100.
  for (const Case c : {Case{10, "10"}, Case{0, "1"}, Case{101, "100"}}) {
    SCOPED_TRACE(c.per_source);
    // Both resource types go in one filter value, joined by a comma.
    expect_request(build_osf_request(harness.agent(), "sea ice", c.per_source),
                   {.url = "https://share.osf.io/trove/index-card-search",
                    .query = {{"cardSearchText", "sea ice"},
                              {"cardSearchFilter[resourceType]",
                               "https://osf.io/vocab/2022/Project,https://osf.io/vocab/2022/Registration"},
                              {"page[size]", c.page_size},
                              {"acceptMediatype", "application/json"}}});
  }
}

TEST(OsfMapper, BuildsTheRecord) {
  // The expected record shows the mapper's rewrites. The HTML tags around the description are
  // removed, the DOI is lower-cased without its resolver prefix ("OSF.IO/ABC12" becomes
  // "osf.io/abc12"), the modification time is cut to its date part, and only the first title value
  // is used.
  Dataset full = Dataset::new_("Sea ice survey", "https://osf.io/abc12");
  full.description = "Field notes.";
  full.doi = "10.17605/osf.io/abc12";
  full.publisher = "OSF";
  full.license = "CC-By Attribution 4.0 International";
  full.updated = "2022-03-04";
  full.size_bytes = 2048;

  // The DOI comes from the second identifier, because the first is a plain OSF address and not a
  // DOI link.
  Dataset second_link = Dataset::new_("Second", "https://osf.io/b");
  second_link.doi = "10.17605/osf.io/b";
  // No DOI is set, because the look-up stops at the first DOI link even though a later one holds a
  // valid DOI.
  Dataset bad_first_link = Dataset::new_("Bad first", "https://osf.io/c");

  expect_mapped(osf_to_dataset, {
      {"every field",
       R"({"@id": "https://osf.io/abc12", "title": [{"@value": "Sea ice survey"}, {"@value": "other"}],
           "description": [{"@value": "<p>Field notes.</p>"}],
           "identifier": [{"@value": "https://doi.org/10.17605/OSF.IO/ABC12"}],
           "publisher": [{"name": [{"@value": "OSF"}]}],
           "rights": [{"name": [{"@value": "CC-By Attribution 4.0 International"}]}],
           "dateModified": [{"@value": "2022-03-04T05:06:07Z"}],
           "storageByteCount": [{"@value": 2048}]})",
       full},
      {"the DOI from the first identifier that is a DOI link",
       R"({"@id": "https://osf.io/b", "title": [{"@value": "Second"}],
           "identifier": [{"@value": "https://osf.io/b"}, {"@value": "https://doi.org/10.17605/OSF.IO/B"}]})",
       second_link},
      {"a first DOI link without a valid DOI ends the look-up",
       R"({"@id": "https://osf.io/c", "title": [{"@value": "Bad first"}],
           "identifier": [{"@value": "https://doi.org/not-a-doi"}, {"@value": "https://doi.org/10.1234/later"}]})",
       bad_first_link},
      {"no title", R"({"@id": "https://osf.io/d", "title": []})", std::nullopt},
      {"no address", R"({"title": [{"@value": "T"}]})", std::nullopt},
  });
}

TEST(OsfSearch, MapsTheCardsUpToTheCount) {
  AdapterHarness harness;
  json answer = cards({"a", "b", "c"});
  // A card without a title goes first. It maps to nothing and does not use up the count, so a
  // count of 2 yields "a" and "b" and leaves out "c".
  answer["data"].insert(answer["data"].begin(), json{{"@id", "https://osf.io/x"}});
  harness.push_json(answer);
  const auto records = search_osf(harness.ctx(), "ocean", 2);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"a", "b"}));
  expect_zero_count_asks_for_one(search_osf, cards({"a"}), "page[size]");
}

TEST(OsfSearch, DataThatIsMissingNullOrNoArrayIsAShapeFailure) {
  // A null, an object, a missing key and a top-level array all give the same shape failure. Only
  // an array under "data" is read.
  for (const char* body : {R"({"data": null})", R"({"data": {}})", R"({"meta": {}})", "[]"}) {
    SCOPED_TRACE(body);
    AdapterHarness harness;
    harness.push_json(json::parse(body));
    EXPECT_EQ(search_osf(harness.ctx(), "ocean", 10).error(), FetchError::shape("no data array"));
  }
  // An HTTP 500 comes back as the error after a single request, with no retry.
  expect_fails_at_once(search_osf, "ocean", 500);
}

}  // namespace osf_test
}  // namespace vlk
