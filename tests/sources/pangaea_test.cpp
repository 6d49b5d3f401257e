/*
 * Tests the PANGAEA adapter: its request with a capped count, the query rewriting used for one
 * retry after an HTTP 500, its search over the results list, and the mapper that cuts the title
 * and abstract out of an HTML citation snippet. The snippet and results helpers build answers in
 * the service's form, so each test only varies titles and abstracts. The harness queues statuses
 * and answers in order, and the tests read back the q values that were sent.
 */
#include "sources/pangaea.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace pangaea_test {

using nlohmann::json;
using namespace testing_support;

// A citation snippet in the form the service sends.
std::string snippet(const std::string& title, const std::string& abstract = "") {
  // The title sits in the link that follows the bold author list, which is where the mapper looks
  // for it.
  std::string html =
      "<div class=\"citation\"><strong>Doe, J; Roe, R (2020):</strong> <a href=\"x\">" + title + "</a>. PANGAEA</div>";
  // The abstract row is added only for a non-empty abstract, so snippet(title) gives a record
  // without a description.
  if (!abstract.empty()) {
    html += "<tr><td class=\"title\">Abstract:</td><td class=\"content\">" + abstract + "</td></tr>";
  }
  return html;
}

json results(const std::vector<std::string>& titles) {
  json answer{{"totalCount", titles.size()}, {"results", json::array()}};
  // URIs are numbered from 1 so that each result has its own DOI link.
  for (std::size_t i = 0; i < titles.size(); ++i) {
    answer["results"].push_back(
        {{"URI", "https://doi.org/10.1594/PANGAEA." + std::to_string(i + 1)}, {"html", snippet(titles[i])}});
  }
  return answer;
}

TEST(PangaeaRequest, SendsTheQueryAndACountOfAtMost500) {
  AdapterHarness harness;
  // 750 is capped at 500.
  expect_request(build_pangaea_request(harness.agent(), "sea ice", 750),
                 {.url = "https://www.pangaea.de/advanced/search.php", .query = {{"q", "sea ice"}, {"count", "500"}}});
  expect_zero_count_asks_for_one(search_pangaea, results({"a"}), "count");
}

TEST(PangaeaQueryWords, DropQuerySyntaxLeadingWildcardsAndOperators) {
  struct Case {
    const char* query;
    const char* rewritten;
  };
  // The rewrite removes field colons, brackets, quotes, leading wildcards and upper-case
  // operators, and joins the words with single spaces. Wildcards inside a word stay. For example,
  // "title:(sea ice) AND *thickness" becomes "title sea ice thickness". A query made only of
  // operators or wildcards becomes empty.
  const Case cases[] = {
      {"title:(sea ice) AND *thickness", "title sea ice thickness"},
      {"\"ice core\" OR [d18O]{x}", "ice core d18O x"},
      {"?*ice* te?t and NOT", "ice* te?t and"},  // only leading wildcards go; lower-case and stays
      {"sea\u00A0ice\u3000core", "sea ice core"},
      {"AND OR NOT", ""},
      {"*** ?", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pangaea_rewritten_query(c.query), c.rewritten) << c.query;

  const std::string query = "x:(yz)";
  // "x:(yz)" splits into "x" and "yz". The second word is a view into the query, starting at
  // offset 3.
  const auto words = pangaea_query_words(query);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[1].data(), query.data() + 3);  // a part of the query itself
}

TEST(PangaeaSearch, AnHttp500IsAskedOnceMoreWithTheRewrittenQuery) {
  AdapterHarness harness;
  // The first answer is a 500 and the second succeeds, so the record comes from the retry that
  // sent the rewritten text.
  harness.push_status(500);
  harness.push_json(results({"Ice thickness"}));
  const auto records = search_pangaea(harness.ctx(), "title:(sea ice) AND *thickness", 10);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), std::vector<std::string>{"Ice thickness"});
  EXPECT_EQ(harness.sent_values("q"),
            (std::vector<std::string>{"title:(sea ice) AND *thickness", "title sea ice thickness"}));

  AdapterHarness second_fails;
  second_fails.push_status(500);
  second_fails.push_status(404);
  // The retry's own status, 404, is returned instead of the first 500, and exactly two requests go
  // out.
  EXPECT_EQ(search_pangaea(second_fails.ctx(), "a:b", 10).error(), FetchError::status(404));
  EXPECT_EQ(second_fails.requests().size(), 2u);
}

TEST(PangaeaSearch, NoSecondRequestWhenTheRewriteChangesNothingOrTheFailureIsNot500) {
  // There is no retry when the rewrite leaves "sea ice" unchanged or turns "AND OR NOT" into
  // nothing, and none for statuses other than 500.
  expect_fails_at_once(search_pangaea, "sea ice", 500);
  expect_fails_at_once(search_pangaea, "AND OR NOT", 500);
  expect_fails_at_once(search_pangaea, "title:(sea ice)", 502);
  expect_fails_at_once(search_pangaea, "title:(sea ice)", 400);
}

TEST(PangaeaSearch, ResultsNoneOfWhichMapsAreAShapeFailure) {
  AdapterHarness missing;
  // Only a missing results key is a shape failure. Null results and an empty array are both empty
  // successes.
  missing.push_json(json{{"totalCount", 0}});
  EXPECT_EQ(search_pangaea(missing.ctx(), "x", 10).error(), FetchError::shape("no results array"));

  AdapterHarness null_results;
  null_results.push_json(json{{"results", nullptr}});
  EXPECT_TRUE(search_pangaea(null_results.ctx(), "x", 10)->empty());

  AdapterHarness empty;
  empty.push_json(json{{"results", json::array()}});
  EXPECT_TRUE(search_pangaea(empty.ctx(), "x", 10)->empty());

  AdapterHarness unmappable;
  // A results list where no entry maps is a shape failure. Here the URI is a handle, not a DOI,
  // and the other snippet holds no citation.
  unmappable.push_json(json{{"results", {{{"URI", "hdl:1234/5"}, {"html", snippet("T")}}, {{"html", "<b>x</b>"}}}}});
  EXPECT_EQ(search_pangaea(unmappable.ctx(), "x", 10).error(), FetchError::shape("no citation in any result"));

  AdapterHarness some;
  // A result without a snippet is skipped when another result beside it maps.
  some.push_json(json{{"results", {{{"URI", "hdl:1234/5"}}, results({"kept"})["results"][0]}}});
  EXPECT_EQ(titles_of(*search_pangaea(some.ctx(), "x", 10)), std::vector<std::string>{"kept"});

  AdapterHarness bound;
  bound.push_json(results({"a", "b", "c"}));
  // The count of 2 bounds the three results.
  EXPECT_EQ(titles_of(*search_pangaea(bound.ctx(), "x", 2)), (std::vector<std::string>{"a", "b"}));
}

TEST(PangaeaMapper, CutsTheTitleAndAbstractOutOfTheCitation) {
  // The DOI is taken from a "doi:" URI, lower-cased, and used to rebuild the resolver link. Tags
  // and the no-break entity are removed from the title, and the abstract loses its paragraph tags
  // and has &amp; decoded.
  Dataset full = Dataset::new_("Ice thickness at station 7", "https://doi.org/10.1594/pangaea.123");
  full.description = "Ice cores drilled in 2019 & measured.";
  full.doi = "10.1594/pangaea.123";
  full.publisher = "PANGAEA";

  Dataset bare = Dataset::new_("Only a citation", "https://doi.org/10.1594/pangaea.9");
  bare.doi = "10.1594/pangaea.9";
  bare.publisher = "PANGAEA";

  const json with_abstract{
      {"URI", "doi:10.1594/PANGAEA.123"},
      {"html", snippet("Ice <i>thickness</i> at station&nbsp;7", "<p>Ice cores drilled in 2019 &amp; measured.</p>")}};
  EXPECT_EQ(shown(pangaea_to_dataset(with_abstract)), shown(full));

  // Resolver links and bare DOIs are accepted as URIs. A description is set only when the
  // "Abstract:" label is followed by a content cell.
  expect_mapped(pangaea_to_dataset, {
      {"no abstract label: no description",
       R"({"URI": "https://doi.org/10.1594/PANGAEA.9",
           "html": "<strong>A:</strong><a>Only a citation</a><td class=\"content\">not an abstract</td>"})",
       bare},
      {"an abstract label without its cell: no description",
       R"({"URI": "10.1594/PANGAEA.9", "html": "<strong>A</strong><a>Only a citation</a> Abstract: none"})", bare},
      {"no closing link after the authors", R"({"URI": "10.1594/PANGAEA.9", "html": "<a>x</a><strong>A</strong>"})",
       std::nullopt},
      {"no authors marker", R"({"URI": "10.1594/PANGAEA.9", "html": "<a>Only a citation</a>"})", std::nullopt},
      {"a URI that is no DOI", R"({"URI": "hdl:10013/epic.1", "html": "<strong>A</strong>T</a>"})", std::nullopt},
      {"no snippet", R"({"URI": "10.1594/PANGAEA.9"})", std::nullopt},
  });
}

}  // namespace pangaea_test
}  // namespace vlk
