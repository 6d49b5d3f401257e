/*
 * Tests the DataONE adapter, which queries a Solr endpoint. search_dataone reduces the free text
 * to words with dataone_query_words, joins them with AND into q, and sends nothing when no word
 * remains. The mapper builds a record from the id, takes the DOI from the series id or the id, and
 * picks a publisher from origin, contact organisation or member node.
 */
#include "sources/dataone.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace dataone_test {

using nlohmann::json;
using namespace testing_support;

using Words = std::vector<std::string_view>;

// Filter query that keeps only metadata objects that no newer object obsoletes.
constexpr const char* FILTER = "formatType:METADATA AND -obsoletedBy:*";
// Field list sent as fl; expect_request compares query values, so it must match the adapter's text
// exactly.
constexpr const char* FIELDS = "id,seriesId,title,abstract,dateUploaded,datasource,origin,contactOrganization";

// The three words are joined by " AND " into q, and the count goes out as rows.
TEST(DataoneRequest, AsksTheSolrEndpointForAllWordsOfCurrentMetadata) {
  AdapterHarness harness;
  expect_request(
      build_dataone_request(harness.agent(), {"sea", "surface", "temperature"}, 250),
      {.url = "https://cn.dataone.org/cn/v2/query/solr/",
       .query = {
           {"q", "sea AND surface AND temperature"}, {"fq", FILTER}, {"fl", FIELDS}, {"rows", "250"}, {"wt", "json"}}});
}

// Any character that is not a letter or digit splits words. Only all-upper-case AND, OR and NOT
// are dropped, while lower and mixed case stay. Non-ASCII UTF-8 letters stay inside a word, and
// input of punctuation or operators alone gives no words.
TEST(DataoneQueryWords, SplitAtEverythingButLettersAndDigitsAndDropUpperCaseOperators) {
  struct Case {
    const char* query;
    Words words;
  };
  const Case cases[] = {
      {"sea-surface temperature", {"sea", "surface", "temperature"}},
      {"soil AND (carbon OR nitrogen)", {"soil", "carbon", "nitrogen"}},
      {"and or not And", {"and", "or", "not", "And"}},
      {"Gr\u00F6\u00DFe 2020", {"Gr\u00F6\u00DFe", "2020"}},
      {"\"snow*\" ~depth?", {"snow", "depth"}},
      {"--- !!", {}},
      {"AND OR NOT", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(dataone_query_words(c.query), c.words) << c.query;
}

// The operators and parentheses of the query are rebuilt as plain AND joins. Queries with no words
// return an empty success, and the harness records no request, so no answer needs queuing.
TEST(DataoneSearch, SendsTheWordsAndNothingWithoutWords) {
  AdapterHarness harness;
  harness.push_json(json{{"response", {{"numFound", 0}, {"docs", json::array()}}}});
  ASSERT_TRUE(search_dataone(harness.ctx(), "soil AND (carbon OR nitrogen)", 10).has_value());
  EXPECT_EQ(harness.sent_values("q"), std::vector<std::string>{"soil AND carbon AND nitrogen"});

  for (const char* query : {"(*) -- ?", "AND OR NOT", ""}) {
    AdapterHarness silent;
    const auto outcome = search_dataone(silent.ctx(), query, 10);
    ASSERT_TRUE(outcome.has_value()) << query;
    EXPECT_TRUE(outcome->empty());
    EXPECT_TRUE(silent.requests().empty()) << query;
  }
}

// A missing docs key is a shape failure, but docs given as an object rather than an array is an
// empty success. The id with a space is skipped without counting, so count 2 gives A and B.
TEST(DataoneSearch, NeedsResponseDocsAndStopsAtTheBound) {
  AdapterHarness missing;
  missing.push_json(json{{"response", {{"numFound", 0}}}});
  EXPECT_EQ(search_dataone(missing.ctx(), "soil", 10).error(), FetchError::shape("no response.docs"));

  AdapterHarness object_docs;
  object_docs.push_json(json{{"response", {{"docs", {{"id", "x"}}}}}});
  EXPECT_TRUE(search_dataone(object_docs.ctx(), "soil", 10)->empty());

  AdapterHarness bound;
  bound.push_json(json{{"response",
                        {{"docs",
                          {{{"id", "a"}, {"title", "A"}},
                           {{"id", "has space"}, {"title", "Skipped"}},
                           {{"id", "b"}, {"title", "B"}},
                           {{"id", "c"}, {"title", "C"}}}}}}});
  EXPECT_EQ(titles_of(*search_dataone(bound.ctx(), "soil", 2)), (std::vector<std::string>{"A", "B"}));
}

TEST(DataoneMapper, TakesTheDeclaredDoiAndTheFirstNamedPublisher) {
  // Builds an expected record whose URL is the view page plus the id, with an optional DOI and
  // publisher.
  const auto record = [](const char* id, const char* doi, const char* publisher) {
    Dataset d = Dataset::new_("Soil carbon", std::string("https://search.dataone.org/view/") + id);
    if (doi != nullptr) d.doi = doi;
    if (publisher != nullptr) d.publisher = publisher;
    return d;
  };
  // The DOI loses its doi: prefix and is lowercased, and the first origin entry is the publisher,
  // ahead of the contact organisation.
  Dataset full = record("doi:10.5063/F1ABC", "10.5063/f1abc", "Jones, M");
  full.description = "Carbon stocks in tundra soils.";
  full.updated = "2020-06-01";

  // The series id supplies the DOI only when it names one; otherwise the id is tried. The
  // publisher falls back from origin to contactOrganization to datasource. Leading urn:node:
  // prefixes are removed, so urn:node:urn:node:KNB gives KNB, while one in the middle stays.
  expect_mapped(dataone_to_dataset, {
      {"series id with doi:, origin first",
       R"({"id": "doi:10.5063/F1ABC", "seriesId": "doi:10.5063/F1ABC", "title": "Soil carbon",
           "abstract": "Carbon stocks in tundra soils.", "dateUploaded": "2020-06-01T10:00:00Z",
           "origin": ["Jones, M", "Smith, A"], "contactOrganization": ["NCEAS"], "datasource": "urn:node:KNB"})",
       full},
      {"a plain series id: the id's DOI; the contact organisation",
       R"({"id": "doi:10.18739/A2XYZ", "seriesId": "urn:uuid:0c1f-4", "title": "Soil carbon",
           "contactOrganization": ["Arctic Data Center"]})",
       record("doi:10.18739/A2XYZ", "10.18739/a2xyz", "Arctic Data Center")},
      {"a DOI link in any case counts",
       R"({"id": "x", "seriesId": "HTTPS://DOI.ORG/10.5065/D6X", "title": "Soil carbon"})",
       record("x", "10.5065/d6x", nullptr)},
      {"a bare 10. id is no DOI; the member node without its prefix",
       R"({"id": "10.5063/plain", "title": "Soil carbon", "datasource": "urn:node:urn:node:KNB"})",
       record("10.5063/plain", nullptr, "KNB")},
      {"a node prefix in the middle stays",
       R"({"id": "x", "title": "Soil carbon", "datasource": "mn:urn:node:KNB"})",
       record("x", nullptr, "mn:urn:node:KNB")},
      {"a declared DOI that yields none lets the id be tried",
       R"({"id": "doi:10.5063/F1Z", "seriesId": "doi:none", "title": "Soil carbon"})",
       record("doi:10.5063/F1Z", "10.5063/f1z", nullptr)},
      {"no id", R"({"title": "Soil carbon"})", std::nullopt},
      {"no title", R"({"id": "x"})", std::nullopt},
      {"an id with a space fails the URL test", R"({"id": "a b", "title": "Soil carbon"})", std::nullopt},
  });
}

// A DOI is named by a case-insensitive doi: prefix or a resolver link followed by a 10. DOI. A
// bare 10. string, a urn:doi: form and a resolver link without a 10. path do not count.
TEST(DataoneMapper, TheDoiTestLooksForAPrefixOrAResolverLink) {
  EXPECT_TRUE(dataone_names_doi("DOI:10.1/x"));
  EXPECT_TRUE(dataone_names_doi("https://dx.doi.org/10.1234/x"));
  EXPECT_FALSE(dataone_names_doi("10.1234/x"));
  EXPECT_FALSE(dataone_names_doi("urn:doi:10.1234/x"));
  EXPECT_FALSE(dataone_names_doi("https://doi.org/abc"));
}

}  // namespace dataone_test
}  // namespace vlk
