/*
 * Checks the Mendeley Data adapter: the search request, the cut that keeps a query within 255
 * characters, the mapping of one record, and the search over the records array. The records helper
 * builds answers whose entries all have a title and a url, so the mapper keeps each of them.
 */
#include "sources/mendeley.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

json records(const std::vector<std::string>& titles) {
  json answer{{"records", json::array()}};
  for (const auto& title : titles) {
    answer["records"].push_back({{"title", title}, {"url", "https://data.mendeley.com/datasets/" + title}});
  }
  return answer;
}

TEST(MendeleyRequest, SendsTheQueryAndTheCountUnbounded) {
  AdapterHarness harness;
  // The count is sent as page_size exactly as given, 0 and 5000 included, with no clamping.
  for (const std::uint64_t count : {0u, 10u, 5000u}) {
    SCOPED_TRACE(count);
    expect_request(build_mendeley_request(harness.agent(), "sea ice", count),
                   {.url = "https://data.mendeley.com/api/research-data/search",
                    .query = {{"query", "sea ice"}, {"page_size", std::to_string(count)}}});
  }
}

TEST(MendeleyQuery, CutsAt255CharactersBackToTheLastWhiteSpace) {
  const std::string word_250(250, 'a');
  const std::string letters_300(300, 'b');
  // "aaa…a" (250) + " cdefghijk…": the 256th character is a letter inside a word.
  const std::string in_word = word_250 + " cdefghijklmnopqrstuvwxyz";
  // 255 characters, then a space: the whole 255 are kept.
  const std::string at_space = std::string(255, 'c') + " more";
  // Several spaces: the cut goes just before the last one, without trimming.
  const std::string two_spaces = std::string(249, 'd') + "  " + std::string(20, 'e');
  // Characters, not bytes: 255 two-byte letters, then a word.
  std::string accented;
  // 300 two-byte letters with no space, so the cut keeps the first 255 characters, which are the
  // first 510 bytes.
  for (int i = 0; i < 300; ++i) accented += "é";
  const std::string short_query(255, 'f');

  struct Case {
    const char* name;
    std::string query;
    std::string sent;
  };
  // Traces: in_word's space is character 251, so the cut goes back to it and drops it, leaving the
  // 250 a's; two_spaces has spaces at characters 250 and 251, so the cut stops before the second
  // and keeps the first; text without a space keeps its first 255 characters.
  for (const Case& c : {Case{"inside a word", in_word, word_250},
                        Case{"no space at all", letters_300, std::string(255, 'b')},
                        Case{"a space as the 256th character", at_space, std::string(255, 'c')},
                        Case{"two spaces", two_spaces, std::string(249, 'd') + " "},
                        Case{"two-byte characters", accented, accented.substr(0, 510)},
                        Case{"255 characters are sent unchanged", short_query, short_query}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mendeley_query(c.query), c.sent);
  }
}

TEST(MendeleyMapper, BuildsTheRecord) {
  // The expected record: only the first DOI of the list is kept, lowercased, the publisher comes
  // from source.name, and the publication timestamp is cut to its day.
  Dataset full = Dataset::new_("Soil moisture", "https://data.mendeley.com/datasets/xyz/1");
  full.description = "Readings.";
  full.doi = "10.17632/xyz.1";
  full.publisher = "Mendeley Data";
  full.updated = "2021-02-03";

  expect_mapped(mendeley_to_dataset, {
      {"every field",
       R"({"title": "Soil moisture", "url": "https://data.mendeley.com/datasets/xyz/1", "description": "Readings.",
           "doi": ["10.17632/XYZ.1", "10.1/other"], "source": {"name": "Mendeley Data"},
           "publication_date": "2021-02-03T00:00:00.000Z"})",
       full},
      {"no title", R"({"url": "https://data.mendeley.com/x"})", std::nullopt},
      {"no url", R"({"title": "T"})", std::nullopt},
  });
}

TEST(MendeleySearch, MapsTheRecordsUpToTheCount) {
  AdapterHarness harness;
  json answer = records({"a", "b", "c"});
  // An entry without a url goes first; it is skipped without using up the count of 2, so a and b
  // are returned.
  answer["records"].insert(answer["records"].begin(), json{{"title", "no url"}});
  harness.push_json(answer);
  const auto mapped = search_mendeley(harness.ctx(), "ocean", 2);
  ASSERT_TRUE(mapped.has_value());
  EXPECT_EQ(titles_of(*mapped), (std::vector<std::string>{"a", "b"}));
}

TEST(MendeleySearch, MissingRecordsIsAShapeFailureAndNullRecordsAreEmpty) {
  // An answer without a records key, object or array alike, is a shape failure, while records set
  // to null counts as an empty list.
  for (const char* body : {R"({"results": []})", "[]"}) {
    SCOPED_TRACE(body);
    AdapterHarness missing;
    missing.push_json(json::parse(body));
    EXPECT_EQ(search_mendeley(missing.ctx(), "ocean", 10).error(), FetchError::shape("no records array"));
  }
  AdapterHarness null_list;
  null_list.push_json(json{{"records", nullptr}});
  EXPECT_TRUE(search_mendeley(null_list.ctx(), "ocean", 10)->empty());
}

}  // namespace
}  // namespace vlk
