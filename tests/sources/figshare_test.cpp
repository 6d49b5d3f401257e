/*
 * Checks the Figshare adapter. It covers the POST body built for the search endpoint and the rule
 * that skips short queries without any request. It also covers mapping an article to a record, and
 * stopping at the requested count. Each test uses its own AdapterHarness with queued JSON answers.
 */
#include "sources/figshare.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

// Builds a top-level array of articles. Each article's landing page is the figshare dataset path
// plus its title.
json articles(const std::vector<std::string>& titles) {
  json answer = json::array();
  for (const auto& title : titles) {
    answer.push_back({{"title", title}, {"url_public_html", "https://figshare.com/articles/dataset/" + title}});
  }
  return answer;
}

TEST(FigshareRequest, PostsTheSearchBodyWithTheCountClamped) {
  AdapterHarness harness;
  struct Case {
    std::uint64_t per_source;
    int page_size;
  };
  // page_size is clamped to 1..100. For example, 0 asks for 1 and 250 asks for 100.
  for (const Case c : {Case{10, 10}, Case{0, 1}, Case{250, 100}, Case{100, 100}}) {
    SCOPED_TRACE(c.per_source);
    expect_request(build_figshare_request(harness.agent(), "sea ice", c.per_source),
                   {.url = "https://api.figshare.com/v2/articles/search",
                    .query = {},
                    .body = json{{"item_type", 3}, {"page_size", c.page_size}, {"search_for", "sea ice"}}});
  }
}

TEST(FigshareRequest, TheBodyGoesOutCompactWithItsKeysInOrder) {
  AdapterHarness harness;
  harness.push_json(articles({}));
  ASSERT_TRUE(search_figshare(harness.ctx(), "sea \"ice\"", 250).has_value());
  const auto sent = harness.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].post);
  // The body is compact JSON with keys in alphabetical order. The quotes in the query are escaped
  // as JSON requires.
  EXPECT_EQ(sent[0].body, std::optional<std::string>(R"({"item_type":3,"page_size":100,"search_for":"sea \"ice\""})"));
}

TEST(FigshareSearch, AQueryUnderThreeCharactersIsNeverSent) {
  struct Case {
    const char* query;
    bool asked;
  };
  // Characters are counted, not bytes, and white space counts.
  for (const Case c : {Case{"", false}, Case{"ab", false}, Case{"é", false}, Case{"ab ", true}, Case{"é b", true},
                       Case{"sst", true}}) {
    SCOPED_TRACE(c.query);
    AdapterHarness harness;
    harness.push_json(articles({"a"}));
    const auto records = search_figshare(harness.ctx(), c.query, 10);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(harness.requests().size(), c.asked ? 1u : 0u);
    // A skipped query still succeeds, with an empty list.
    EXPECT_EQ(records->size(), c.asked ? 1u : 0u);
  }
}

TEST(FigshareMapper, BuildsTheRecord) {
  Dataset full = Dataset::new_("Sea ice extent", "https://figshare.com/articles/dataset/x/1");
  full.doi = "10.6084/m9.figshare.1";
  full.updated = "2023-04-05";
  Dataset published = Dataset::new_("Published only", "https://figshare.com/p");
  published.updated = "2020-01-02";

  // HTML is stripped from the title and the DOI is lower-cased. When both dates exist,
  // modified_date is used over published_date, cut to its date part.
  expect_mapped(figshare_to_dataset, {
      {"every field, the modified date first",
       R"({"title": "Sea <i>ice</i> extent", "url_public_html": "https://figshare.com/articles/dataset/x/1",
           "doi": "10.6084/M9.FIGSHARE.1", "modified_date": "2023-04-05T06:07:08Z",
           "published_date": "2019-01-01T00:00:00Z"})",
       full},
      {"the published date without a modified date",
       R"({"title": "Published only", "url_public_html": "https://figshare.com/p", "doi": "",
           "published_date": "2020-01-02T00:00:00Z"})",
       published},
      {"no title", R"({"url_public_html": "https://figshare.com/p"})", std::nullopt},
      {"no landing page", R"({"title": "T", "url": "https://api.figshare.com/v2/articles/1"})", std::nullopt},
      {"a landing page with a space", R"({"title": "T", "url_public_html": "https://figshare.com/a b"})",
       std::nullopt},
  });
}

TEST(FigshareSearch, MapsTheArticlesUpToTheCount) {
  AdapterHarness harness;
  json answer = articles({"a", "b", "c"});
  // An article with no link is put first. It is skipped and does not use up the count of two.
  answer.insert(answer.begin(), json{{"title", "no link"}});
  harness.push_json(answer);
  const auto records = search_figshare(harness.ctx(), "ocean", 2);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"a", "b"}));

  AdapterHarness zero;
  zero.push_json(articles({"a"}));
  EXPECT_TRUE(search_figshare(zero.ctx(), "ocean", 0)->empty());
  // A zero count still sends page_size 1 but returns no records.
  EXPECT_EQ(json::parse(*zero.requests().at(0).body)["page_size"], 1);
}

TEST(FigshareSearch, AnAnswerThatIsNoListIsAShapeFailure) {
  // An object, null or a string at the top level is a shape failure.
  for (const char* body : {R"({"items": []})", "null", R"("text")"}) {
    SCOPED_TRACE(body);
    AdapterHarness harness;
    harness.push_json(json::parse(body));
    EXPECT_EQ(search_figshare(harness.ctx(), "ocean", 10).error(), FetchError::shape("expected a list of articles"));
  }
  expect_fails_at_once(search_figshare, "ocean", 400);
}

}  // namespace
}  // namespace vlk
