/*
 * Checks the Opendatasoft catalogue adapter, which searches many portals at once and points each
 * record at the portal it came from. The request wraps the query in a search() filter, and
 * opendatasoft_description drops a leading source link only when a line break follows it. The
 * mapper reads everything from metas.default and builds the URL from the source portal address and
 * dataset id. The search skips entries that do not map and stops at the count.
 */
#include "sources/opendatasoft.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace opendatasoft_test {

using nlohmann::json;
using namespace testing_support;

// Each result carries only the three fields the mapper needs: a title, portal data.example.fr, and
// the title again as dataset id.
json results(const std::vector<std::string>& titles) {
  json answer{{"total_count", titles.size()}, {"results", json::array()}};
  for (const auto& title : titles) {
    answer["results"].push_back({{"metas",
                                  {{"default",
                                    {{"title", title},
                                     {"source_domain_address", "data.example.fr"},
                                     {"source_dataset", title}}}}}});
  }
  return answer;
}

// Whitespace runs collapse to one space and the ends are trimmed, and a backslash or quote gets a
// backslash in front. So the second case's pa\ris becomes pa\\ris inside the filter, and a blank
// query gives search(""). The limit is clamped to 1..100.
TEST(OpendatasoftRequest, QuotesTheQueryInsideTheSearchFilter) {
  AdapterHarness harness;
  struct Case {
    const char* query;
    std::uint64_t per_source;
    const char* where;
    const char* limit;
  };
  for (const Case c : {
           Case{"air quality", 10, R"(search("air quality"))", "10"},
           Case{"  air \t\"quality\"   pa\\ris ", 0, R"(search("air \"quality\" pa\\ris"))", "1"},
           Case{"\\\"", 500, R"(search("\\\""))", "100"},
           Case{" \t ", 100, R"(search(""))", "100"},
       }) {
    SCOPED_TRACE(c.query);
    expect_request(build_opendatasoft_request(harness.agent(), c.query, c.per_source),
                   {.url = "https://data.opendatasoft.com/api/explore/v2.1/catalog/datasets",
                    .query = {{"where", c.where}, {"limit", c.limit}}});
  }
}

// The anchor, the whitespace after it and one <br> go together, so with two <br> the second stays.
// The text is left as it is when no <br> follows right away, when the anchor is unclosed, or when
// the link is not at the start.
TEST(OpendatasoftDescription, DropsALeadingSourceLinkOnlyBeforeALineBreak) {
  struct Case {
    const char* description;
    const char* kept;
  };
  for (const Case c : {
           Case{R"(<a href="https://x.example">Source</a> <br>Air data.)", "Air data."},
           Case{R"(<a href="https://x.example">Source</a><br><br>Air data.)", "<br>Air data."},
           Case{R"(<a href="https://x.example">Source</a> Air data.)",
                R"(<a href="https://x.example">Source</a> Air data.)"},
           Case{R"(<a href="x">Source <br>Air data.)", R"(<a href="x">Source <br>Air data.)"},
           Case{"Air data. <a href=\"x\">more</a><br>", "Air data. <a href=\"x\">more</a><br>"},
       }) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(opendatasoft_description(c.description), c.kept);
  }
}

// The portal link and the "\n <br>" after it are dropped and the remaining tags stripped. The DOI
// comes from a doi.org reference, lowered, modified is cut to its date, and the URL is the explore
// page on source_domain_address.
TEST(OpendatasoftMapper, BuildsTheRecordOnTheOriginatingPortal) {
  Dataset full = Dataset::new_("Air quality", "https://data.paris.fr/explore/dataset/air-quality/");
  full.description = "Hourly readings.";
  full.doi = "10.1234/aq";
  full.publisher = "Ville de Paris";
  full.license = "ODbL";
  full.updated = "2024-06-07";

  // Without a publisher, source_domain_title stands in. The anchor has no <br> after it, so it
  // stays and loses only its tags, hence "Source Every tree.".
  Dataset fallback = Dataset::new_("Trees", "https://opendata.lyon.fr/explore/dataset/trees/");
  fallback.description = "Source Every tree.";
  fallback.publisher = "Lyon open data";

  // Portal address, dataset id and title are all required, and they are read only under
  // metas.default.
  expect_mapped(opendatasoft_to_dataset, {
      {"every field",
       R"({"metas": {"default": {"title": "Air quality", "source_domain_address": "data.paris.fr",
           "source_dataset": "air-quality", "source_domain_title": "Paris Data",
           "description": "<a href=\"https://data.paris.fr\">data.paris.fr</a>\n <br><p>Hourly readings.</p>",
           "references": "https://doi.org/10.1234/AQ", "publisher": "Ville de Paris", "license": "ODbL",
           "modified": "2024-06-07T08:09:10+00:00"}}})",
       full},
      {"the portal's title as publisher; a reference that is no DOI link",
       R"({"metas": {"default": {"title": "Trees", "source_domain_address": "opendata.lyon.fr",
           "source_dataset": "trees", "source_domain_title": "Lyon open data",
           "description": "<a href=\"x\">Source</a> Every tree.",
           "references": "https://example.org/see/10.1234/trees"}}})",
       fallback},
      {"no portal address", R"({"metas": {"default": {"title": "T", "source_dataset": "t"}}})", std::nullopt},
      {"no dataset id", R"({"metas": {"default": {"title": "T", "source_domain_address": "d.fr"}}})",
       std::nullopt},
      {"no title", R"({"metas": {"default": {"source_domain_address": "d.fr", "source_dataset": "t"}}})",
       std::nullopt},
      {"no default metas", R"({"title": "T", "source_domain_address": "d.fr", "source_dataset": "t"})",
       std::nullopt},
  });
}

TEST(OpendatasoftMapper, OnlyTheResolverAddressItselfGivesADoi) {
  const auto doi_of = [](const char* references) {
    json result = results({"t"})["results"][0];
    result["metas"]["default"]["references"] = references;
    return opendatasoft_to_dataset(result)->doi;
  };
  EXPECT_EQ(doi_of("https://doi.org/10.1234/AB"), "10.1234/ab");
  EXPECT_EQ(doi_of("http://doi.org/10.1234/ab"), std::nullopt);
  EXPECT_EQ(doi_of("https://dx.doi.org/10.1234/ab"), std::nullopt);
  EXPECT_EQ(doi_of("see https://doi.org/10.1234/ab"), std::nullopt);
}

// The first entry lacks a portal address and dataset id, so it is skipped and does not count
// toward the 2.
TEST(OpendatasoftSearch, MapsTheResultsUpToTheCount) {
  AdapterHarness harness;
  json answer = results({"a", "b", "c"});
  answer["results"].insert(answer["results"].begin(), json{{"metas", {{"default", {{"title", "x"}}}}}});
  harness.push_json(answer);
  const auto records = search_opendatasoft(harness.ctx(), "air", 2);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"a", "b"}));
  // A count of 0 still sends limit 1.
  expect_zero_count_asks_for_one(search_opendatasoft, results({"a"}), "limit");
}

// A body without results, even a top-level array, is a shape failure; a null results member gives
// no records.
TEST(OpendatasoftSearch, MissingResultsIsAShapeFailureAndNullResultsAreEmpty) {
  for (const char* body : {R"({"total_count": 0})", "[]"}) {
    SCOPED_TRACE(body);
    AdapterHarness missing;
    missing.push_json(json::parse(body));
    EXPECT_EQ(search_opendatasoft(missing.ctx(), "air", 10).error(), FetchError::shape("no results array"));
  }
  AdapterHarness null_list;
  null_list.push_json(json{{"results", nullptr}});
  EXPECT_TRUE(search_opendatasoft(null_list.ctx(), "air", 10)->empty());
}

}  // namespace opendatasoft_test
}  // namespace vlk
