/*
 * Checks the ranking stage. rrf_score turns a result's per-source ranks into a fused score, and
 * rank_results sorts merged results. weight_by_coverage rescales or drops results by how much of
 * the query they cover, and sort_by_updated reorders by the updated text. Many expected doubles
 * are compared exactly, so they are written in a fixed operation order.
 */
#include "find/rank.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vlk {
namespace rank_test {

// Builds a merged result with a fixed url, source "a" by default and no description unless one is
// given.
MergedResult result(std::string title, double score, std::vector<std::string> sources = {"a"},
                    std::optional<std::string> description = std::nullopt) {
  MergedResult r;
  r.dataset.title = std::move(title);
  r.dataset.url = "https://example.org/";
  r.dataset.description = std::move(description);
  r.sources = std::move(sources);
  r.score = score;
  return r;
}

std::vector<std::string> titles(const std::vector<MergedResult>& results) {
  std::vector<std::string> out;
  for (const auto& r : results) out.push_back(r.dataset.title);
  return out;
}

// Each hit adds 1/(61 + rank): rank 0 gives 1/61, two rank-0 hits give 2/61, and ranks 9 and 39
// give 1/70 + 1/100. No hits give 0.
TEST(RrfScore, PartNumbers) {
  const std::vector<SourceHit> one = {{"a", 0}};
  EXPECT_EQ(rrf_score(one), 0.01639344262295082);
  const std::vector<SourceHit> two = {{"a", 0}, {"b", 0}};
  EXPECT_EQ(rrf_score(two), 0.03278688524590164);
  const std::vector<SourceHit> deep = {{"a", 9}, {"b", 39}};
  EXPECT_EQ(rrf_score(deep), 1.0 / 70.0 + 1.0 / 100.0);
  EXPECT_EQ(rrf_score({}), 0.0);
}

// Score decides first; among equal scores more sources come first, then input order. "worst" has
// three sources but the lowest score, so source count only breaks ties.
TEST(RankResults, TieBreaks) {
  std::vector<MergedResult> list;
  list.push_back(result("single early", 0.5));
  list.push_back(result("best", 0.9));
  list.push_back(result("two sources", 0.5, {"a", "b"}));
  list.push_back(result("single late", 0.5));
  list.push_back(result("worst", 0.1, {"a", "b", "c"}));
  EXPECT_EQ(titles(rank_results(std::move(list))),
            (std::vector<std::string>{"best", "two sources", "single early", "single late", "worst"}));
  EXPECT_TRUE(rank_results({}).empty());
}

// The expected order is descending IEEE 754 totalOrder: positive NaN above infinity, +0 above -0,
// and negative NaN below every other value.
TEST(RankResults, TotalOrderOfScores) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<MergedResult> list;
  list.push_back(result("minus zero", -0.0));
  list.push_back(result("plus zero", 0.0));
  list.push_back(result("infinity", inf));
  list.push_back(result("nan", nan));
  list.push_back(result("minus nan", -nan));
  list.push_back(result("one", 1.0));
  EXPECT_EQ(titles(rank_results(std::move(list))),
            (std::vector<std::string>{"nan", "infinity", "one", "plus zero", "minus zero", "minus nan"}));
  EXPECT_TRUE(score_greater(0.0, -0.0));
  EXPECT_FALSE(score_greater(-0.0, 0.0));
}

// Fifty results in five score classes check that equal scores keep input order beyond a handful of
// elements.
TEST(RankResults, ManyResultsFollowTheSameOrder) {
  std::vector<MergedResult> list;
  for (int i = 0; i < 50; ++i) list.push_back(result(std::to_string(i), (i % 5) * 0.1, {"a"}));
  const auto ranked = rank_results(std::move(list));
  for (std::size_t i = 1; i < ranked.size(); ++i) {
    const int prev = std::stoi(ranked[i - 1].dataset.title);
    const int cur = std::stoi(ranked[i].dataset.title);
    EXPECT_TRUE(prev % 5 > cur % 5 || (prev % 5 == cur % 5 && prev < cur)) << prev << " before " << cur;
  }
}

// With no tokens there is nothing to weigh, so scores and order stay as given.
TEST(WeightByCoverage, QueryWithoutTokensChangesNothing) {
  std::vector<MergedResult> list;
  list.push_back(result("unrelated", 0.3, {"a"}, "described"));
  list.push_back(result("also unrelated", 0.2));
  const auto weighted = weight_by_coverage("?!", list);
  ASSERT_EQ(weighted.size(), 2u);
  EXPECT_EQ(weighted[0].score, 0.3);
  EXPECT_EQ(weighted[1].score, 0.2);
}

// A described result matching no pattern in title or description is dropped; an undescribed one is
// kept at a quarter of its score. A match scales by 0.25 plus 0.75 times its share of the total
// idf, where idf = ln((N - df + 0.5) / (df + 0.5) + 1). N is the list length and df the number of
// results matching that pattern.
TEST(WeightByCoverage, DropsDescribedMissesAndQuartersUndescribedOnes) {
  std::vector<MergedResult> list;
  list.push_back(result("Sea ice extent", 0.4));
  list.push_back(result("Nothing", 0.4, {"a"}, ""));  // an empty description still counts as one
  list.push_back(result("Nothing either", 0.4));
  list.push_back(result("Other", 0.4, {"a"}, "about the sea"));
  const auto weighted = weight_by_coverage("sea", std::move(list));
  ASSERT_EQ(titles(weighted), (std::vector<std::string>{"Sea ice extent", "Nothing either", "Other"}));
  // One pattern, N = 4, df = 2: every matching result keeps its score.
  const double idf = std::log(((4.0 - 2.0) + 0.5) / (2.0 + 0.5) + 1.0);
  EXPECT_EQ(weighted[0].score, 0.4 * (((0.75 * idf) / idf) + 0.25));
  EXPECT_EQ(weighted[1].score, 0.4 * 0.25);
}

// Even a query made only of stopwords yields patterns here, so the described result containing
// none of them is dropped.
TEST(WeightByCoverage, StopwordQueriesStillWeight) {
  std::vector<MergedResult> list;
  list.push_back(result("The data", 0.4, {"a"}, "x"));
  list.push_back(result("Unrelated", 0.4, {"a"}, "y"));
  EXPECT_EQ(titles(weight_by_coverage("the data", std::move(list))), std::vector<std::string>{"The data"});
}

// "omega" matches nothing but still adds its idf to the total, so no result reaches its full
// score. "common", found in every result, weighs only about 0.047.
TEST(WeightByCoverage, RareWordsWeighMore) {
  // N = 10; "alpha" in 5 results, "omega" in none, "common" in all 10.
  std::vector<MergedResult> list;
  for (int i = 0; i < 10; ++i) list.push_back(result(i < 5 ? "alpha common" : "common", 1.0, {"a"}, "text"));
  const auto weighted = weight_by_coverage("alpha omega common", std::move(list));
  ASSERT_EQ(weighted.size(), 10u);
  const double idf_alpha = std::log(((10.0 - 5.0) + 0.5) / (5.0 + 0.5) + 1.0);
  const double idf_omega = std::log(((10.0 - 0.0) + 0.5) / (0.0 + 0.5) + 1.0);
  const double idf_common = std::log(((10.0 - 10.0) + 0.5) / (10.0 + 0.5) + 1.0);
  EXPECT_DOUBLE_EQ(idf_alpha, std::log(2.0));
  EXPECT_DOUBLE_EQ(idf_omega, 3.091042453358316);
  EXPECT_DOUBLE_EQ(idf_common, 0.04652001563489291);
  const double total = (idf_alpha + idf_omega) + idf_common;
  EXPECT_EQ(weighted[0].score, 1.0 * (((0.75 * (idf_alpha + idf_common)) / total) + 0.25));
  EXPECT_EQ(weighted[9].score, 1.0 * (((0.75 * idf_common) / total) + 0.25));
}

// The query has 65 distinct tokens and only the first 64 become patterns. A described result
// matching just the 65th is therefore dropped, and the undescribed one is quartered to 0.25.
TEST(WeightByCoverage, OnlyTheFirstSixtyFourPatternsCount) {
  std::string query;
  for (int i = 0; i < 65; ++i) query += "k" + std::to_string(i) + "x ";
  std::vector<MergedResult> list;
  list.push_back(result("k64x", 1.0, {"a"}, "only the 65th word"));
  list.push_back(result("k63x", 1.0, {"a"}, "the 64th word"));
  list.push_back(result("k64x without description", 1.0));
  const auto weighted = weight_by_coverage(query, std::move(list));
  ASSERT_EQ(titles(weighted), (std::vector<std::string>{"k63x", "k64x without description"}));
  EXPECT_EQ(weighted[1].score, 0.25);
}

TEST(WeightByCoverage, EmptyList) { EXPECT_TRUE(weight_by_coverage("sea", {}).empty()); }

// Dated results sort newest first as plain text, so the prefix "2024-01" falls below "2024-01-05"
// but above "2023-12-31". Undated results go last, and equal texts and undated ones keep input
// order.
TEST(SortByUpdated, NewestFirstUndatedLastStable) {
  auto dated = [](std::string title, std::optional<std::string> updated) {
    MergedResult r = result(std::move(title), 0.0);
    r.dataset.updated = std::move(updated);
    return r;
  };
  std::vector<MergedResult> list;
  list.push_back(dated("old", "2023-12-31"));
  list.push_back(dated("undated 1", std::nullopt));
  list.push_back(dated("new", "2024-01-05"));
  list.push_back(dated("month only", "2024-01"));
  list.push_back(dated("new twin", "2024-01-05"));
  list.push_back(dated("undated 2", std::nullopt));
  sort_by_updated(list);
  EXPECT_EQ(titles(list),
            (std::vector<std::string>{"new", "new twin", "month only", "old", "undated 1", "undated 2"}));
  std::vector<MergedResult> empty;
  sort_by_updated(empty);
  EXPECT_TRUE(empty.empty());
}

// Texts sources give where no date was parsed compared above every year
// ("N" > "2"); only a leading four-digit year, alone or before "-", dates a
// result. The titles are the `updated` texts, so the order shows both.
TEST(SortByUpdated, TextsThatDoNotOpenWithAYearSortWithTheUndated) {
  // A time suffix puts "2023-06-01T10:00:00Z" ahead of plain "2023-06-01", and "2019-05" ahead of
  // "2019", by the same text comparison.
  const std::vector<std::string> rank_order = {
      "N/A", "June 2019", "2024-01-05", "5 Mar 2021", "2023-06-01", "Sept 2019", "2019",
      "20190501", "2019-05", "2019/05/01", "", "201",
      "\xef\xbc\x92" "019-01-01", "2023-06-01T10:00:00Z"};
  std::vector<MergedResult> list;
  for (const std::string& updated : rank_order) {
    MergedResult r = result(updated, 0.0);
    r.dataset.updated = updated;
    list.push_back(std::move(r));
  }
  list.push_back(result("no updated", 0.0));
  sort_by_updated(list);
  EXPECT_EQ(titles(list), (std::vector<std::string>{
                              "2024-01-05", "2023-06-01T10:00:00Z", "2023-06-01", "2019-05", "2019",
                              // undated, in rank order
                              "N/A", "June 2019", "5 Mar 2021", "Sept 2019", "20190501", "2019/05/01", "", "201",
                              "\xef\xbc\x92" "019-01-01", "no updated"}));
  for (const MergedResult& r : list) {
    if (r.dataset.updated) {
      EXPECT_EQ(*r.dataset.updated, r.dataset.title);  // printed as the source gave it
    }
  }
}

}  // namespace rank_test
}  // namespace vlk
