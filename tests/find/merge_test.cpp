/*
 * Checks how results from several sources fold into one list. It covers title and URL normal
 * forms, the dedup keys built from them, gap filling between duplicates, and merge_results.
 * merge_results takes pairs of a source name and its records in rank order. It groups records that
 * share a key and scores each row by summing reciprocal ranks. The tests fix which records join,
 * which record's fields win, the order of each row's sources and the fused score.
 */
#include "find/merge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlk {
namespace {

Dataset rec(std::string title, std::string url) {
  Dataset d;
  d.title = std::move(title);
  d.url = std::move(url);
  return d;
}

Dataset with_doi(Dataset d, std::string doi) {
  d.doi = std::move(doi);
  return d;
}

Dataset with_publisher(Dataset d, std::string publisher) {
  d.publisher = std::move(publisher);
  return d;
}

// Runs of spaces and punctuation collapse to one space and the ends are trimmed; parentheses
// vanish, while digits and non-ASCII characters such as the subscript stay.
TEST(NormalizeTitle, Table) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"  Ocean -- Heat, CONTENT  ", "ocean heat content"},
      {"ÉTUDE des Sols", "Étude des sols"},  // only ASCII letters change case
      {"CO₂ emissions (2020)", "co₂ emissions 2020"},
      {"---", ""},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(normalize_title(text), expected) << text;
}

TEST(UrlNormalForm, Table) {
  const std::vector<std::pair<std::string_view, std::optional<std::string>>> cases = {
      {"WWW.Example.ORG/Path/To/?utm_source=x&b=2#frag", "example.org/Path/To?b=2"},
      {"example.org", "example.org/"},
      {"example.org/", "example.org/"},
      {"example.org?x=1", "example.org?x=1/"},  // a "?" before any "/" stays in the host
      {"example.org/a//?&&utm_medium=y&", "example.org/a"},
      {"example.org/a?k=1&utm_x=2&z", "example.org/a?k=1&z"},
      {"example.org/a?UTM_x=2", "example.org/a?UTM_x=2"},  // only the lower-case prefix is dropped
      {"www.", std::nullopt},
      {"/path", std::nullopt},
      {"#only", std::nullopt},
  };
  for (const auto& [rest, expected] : cases) EXPECT_EQ(url_normal_form(rest), expected) << rest;
}

struct KeysCase {
  const char* name;
  Dataset record;
  std::vector<std::string> keys;
};

// Keys come in the order doi field, url, aliases, title, each kept once. Only lower-case http and
// https links give keys, and DOIs from doi.org, dx.doi.org and /doi/ paths are lower-cased. A
// title key needs a title of at least 12 bytes and a publisher, even one that normalizes to empty,
// joined with "|".
TEST(DedupKeys, Table) {
  Dataset aliased = rec("x", "https://example.org/a");
  // One list covers each alias rule: a bare DOI and a "doi:" form both become DOI keys. The
  // trailing-slash copy of the main url repeats its key and is dropped, surrounding spaces are
  // trimmed, and the ftp link gives nothing.
  aliased.aliases = {"10.1234/ABC", "doi:10.5555/Q", "https://example.org/a/", " https://other.org/b ", "ftp://x/y"};
  const std::vector<KeysCase> cases = {
      {"no key at all", rec("Short", "ftp://example.org/file"), {}},
      {"resolver link with upper-case DOI",
       rec("x", "https://doi.org/10.5061/DRYAD.ABC"),
       {"doi:10.5061/dryad.abc"}},
      {"old resolver host", rec("x", "http://dx.doi.org/10.1000/XYZ"), {"doi:10.1000/xyz"}},
      {"publisher /doi/ link", rec("x", "https://journals.example.org/doi/10.1000/Abc"), {"doi:10.1000/abc"}},
      {"doi in the text but no DOI", rec("x", "https://example.org/doi-policy"), {"url:example.org/doi-policy"}},
      {"scheme in upper case", rec("x", "HTTPS://example.org/a"), {}},
      {"doi field and the same DOI in the link",
       with_doi(rec("x", "https://doi.org/10.1234/abc"), "10.1234/ABC"),
       {"doi:10.1234/abc"}},
      {"doi field and a page link",
       with_doi(rec("x", "https://www.example.org/page/"), "https://doi.org/10.1234/a"),
       {"doi:10.1234/a", "url:example.org/page"}},
      {"aliases in order, repeats dropped",
       aliased,
       {"url:example.org/a", "doi:10.1234/abc", "doi:10.5555/q", "url:other.org/b"}},
      {"title of 11 bytes", with_publisher(rec("Hello World", "ftp://x"), "Pub"), {}},
      {"title of 12 bytes, empty publisher",
       with_publisher(rec("Hello Worlds", "ftp://x"), "---"),
       {"title:hello worlds|"}},
      {"title without publisher", rec("A long enough title", "ftp://x"), {}},
      {"all three kinds",
       with_publisher(with_doi(rec("Ocean Heat Content", "https://a.org/x"), "10.9999/z"), "NOAA NCEI"),
       {"doi:10.9999/z", "url:a.org/x", "title:ocean heat content|noaa ncei"}},
  };
  for (const auto& c : cases) EXPECT_EQ(dedup_keys(c.record), c.keys) << c.name;
}

// The duplicate only fills fields the kept record leaves empty. Title, url, description and
// aliases stay as kept, and popularity is not taken over even though the kept record has none.
TEST(MergeDuplicate, FillsGapsOnly) {
  Dataset kept = rec("Kept", "https://a.org/1");
  kept.description = "mine";
  kept.aliases = {"https://a.org/alias"};
  Dataset duplicate = rec("Other", "https://b.org/2");
  duplicate.description = "theirs";
  duplicate.publisher = "Pub";
  duplicate.doi = "10.1/x";
  duplicate.license = "CC-BY-4.0";
  duplicate.updated = "2024-01-01";
  duplicate.size_bytes = 42;
  duplicate.popularity = 7;
  duplicate.aliases = {"https://b.org/alias"};
  merge_duplicate(kept, std::move(duplicate));
  EXPECT_EQ(kept.title, "Kept");
  EXPECT_EQ(kept.url, "https://a.org/1");
  EXPECT_EQ(kept.description, "mine");
  EXPECT_EQ(kept.publisher, "Pub");
  EXPECT_EQ(kept.doi, "10.1/x");
  EXPECT_EQ(kept.license, "CC-BY-4.0");
  EXPECT_EQ(kept.updated, "2024-01-01");
  EXPECT_EQ(kept.size_bytes, 42u);
  EXPECT_EQ(kept.popularity, std::nullopt);
  EXPECT_EQ(kept.aliases, (std::vector<std::string>{"https://a.org/alias"}));
}

TEST(MergeResults, EmptyInputs) {
  EXPECT_TRUE(merge_results({}).empty());
  EXPECT_TRUE(merge_results({{"a", {}}, {"b", {}}}).empty());
}

// Keyless records cannot join, so the same record from a and b stays as two rows, each naming only
// its own source, listed in source order.
TEST(MergeResults, RecordsWithoutKeysStayApart) {
  const auto merged = merge_results({{"a", {rec("Same", "ftp://x")}}, {"b", {rec("Same", "ftp://x")}}});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].sources, std::vector<std::string>{"a"});
  EXPECT_EQ(merged[1].sources, std::vector<std::string>{"b"});
}

// A DOI match joins records even inside one source, but the source is listed once and only its
// best rank counts. The score is 1/61 for rank 0, not 1/61 + 1/62.
TEST(MergeResults, SameDoiInOneSourceListsTheSourceOnceWithItsBestRank) {
  const auto merged = merge_results({{"a",
                                      {with_doi(rec("First", "https://a.org/1"), "10.4321/x"),
                                       with_doi(rec("Second", "https://a.org/2"), "10.4321/X")}}});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].sources, std::vector<std::string>{"a"});
  EXPECT_EQ(merged[0].dataset.title, "First");
  EXPECT_EQ(merged[0].score, 1.0 / 61.0);
}

// A title key alone does not join two records from the same source. A record from a later source
// with that key joins the row made last, here the one from a.org/2.
TEST(MergeResults, SameTitleInOneSourceStaysApartAndALaterSourceJoinsTheLastRow) {
  const auto first = with_publisher(rec("Global Ocean Heat Content", "https://a.org/1"), "NOAA");
  const auto second = with_publisher(rec("Global Ocean Heat Content", "https://a.org/2"), "NOAA");
  const auto third = with_publisher(rec("Global ocean heat content!", "https://b.org/9"), "noaa");
  const auto merged = merge_results({{"a", {first, second}}, {"b", {third}}});
  ASSERT_EQ(merged.size(), 2u);
  // The joined row has two sources, so it ranks first.
  EXPECT_EQ(merged[0].dataset.url, "https://a.org/2");
  EXPECT_EQ(merged[0].sources, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(merged[1].dataset.url, "https://a.org/1");
  EXPECT_EQ(merged[1].sources, std::vector<std::string>{"a"});
}

TEST(MergeResults, ARecordThatLinksTwoRowsJoinsThem) {
  const Dataset a = with_doi(rec("Row one", "https://u.org/x"), "10.7777/d");
  const Dataset b = rec("Row two", "https://v.org/y");
  Dataset c = with_doi(rec("Row three", "https://v.org/y/"), "10.7777/D");
  Dataset later = rec("Later", "http://www.v.org/y");
  Dataset lone = rec("Lone", "https://lone.org/");
  const auto merged =
      merge_results({{"A", {a}}, {"B", {lone, b}}, {"C", {c}}, {"D", {later}}});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].dataset.title, "Row one");
  EXPECT_EQ(merged[0].sources, (std::vector<std::string>{"A", "B", "C", "D"}));
  // A at 0, B at 1, C at 0, D at 0.
  EXPECT_EQ(merged[0].score, ((1.0 / 61.0 + 1.0 / 62.0) + 1.0 / 61.0) + 1.0 / 61.0);
  EXPECT_EQ(merged[1].dataset.title, "Lone");
}

// The second record joins because its url equals the first record's alias. The first record's
// title, url, aliases and popularity of 5 win, while description and size_bytes come from the
// second, since the first lacks them.
TEST(MergeResults, FirstRecordGivesTitleUrlAndAliasesLaterOnesFillGaps) {
  Dataset first = rec("From A", "https://a.org/1");
  first.aliases = {"https://mirror.org/1"};
  first.popularity = 5;
  Dataset second = rec("From B", "https://mirror.org/1");
  second.description = "described";
  second.popularity = 99;
  second.size_bytes = 1000;
  second.aliases = {"https://b-only.org/1"};
  const auto merged = merge_results({{"a", {first}}, {"b", {second}}});
  ASSERT_EQ(merged.size(), 1u);
  const Dataset& d = merged[0].dataset;
  EXPECT_EQ(d.title, "From A");
  EXPECT_EQ(d.url, "https://a.org/1");
  EXPECT_EQ(d.aliases, std::vector<std::string>{"https://mirror.org/1"});
  EXPECT_EQ(d.description, "described");
  EXPECT_EQ(d.popularity, 5u);
  EXPECT_EQ(d.size_bytes, 1000u);
}

TEST(MergeResults, RanksByFusionScore) {
  const auto merged = merge_results({{"a", {rec("Only A", "https://a.org/1"), rec("Both", "https://both.org/")}},
                                     {"b", {rec("Both again", "https://both.org")}}});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].dataset.title, "Both");  // 1/62 + 1/61 beats 1/61
  EXPECT_EQ(merged[1].dataset.title, "Only A");
}

}  // namespace
}  // namespace vlk
