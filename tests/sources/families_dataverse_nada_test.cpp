/*
 * Tests the Dataverse and NADA family adapters side by side. Each has a request builder, an answer
 * reader that finds the item list and stops at the wanted count, an item mapper, and a search call
 * that sends one request through the fake transport. Mapper cases compare the shown() text of the
 * result with a literal JSON string in which absent fields are left out, or with "skipped" when
 * the mapper returns nothing.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sources/families/dataverse.hpp"
#include "sources/families/nada.hpp"
#include "support/adapter_harness.hpp"
#include "support/fake_transport.hpp"

namespace vlk {
namespace families_dataverse_nada_test {

using nlohmann::json;
using namespace testing_support;

// NADA's base ends in index.php, and request and record paths are appended after it.
constexpr DataverseSite DATAVERSE{"https://dv.example.org"};
constexpr NadaCatalog NADA{"https://microdata.example.org/index.php"};

struct MapperCase {
  const char* label;
  const char* item;
  const char* expected;  // the record's JSON form, or "skipped"
};

// ---- Dataverse ----

TEST(DataverseRequest, AsksForDatasetsWithAPageSizeTheServiceAccepts) {
  // Query pairs are q, type=dataset and per_page, with no headers and a 15 second timeout.
  auto net = make_fake_net();
  const Request request = build_dataverse_request(net.agent, DATAVERSE, "soil carbon", 10);
  EXPECT_EQ(request.url, "https://dv.example.org/api/search");
  EXPECT_EQ(request.query_pairs, (TextPairs{{"q", "soil carbon"}, {"type", "dataset"}, {"per_page", "10"}}));
  EXPECT_TRUE(request.headers.empty());
  EXPECT_EQ(request.timeout, std::chrono::seconds(15));

  // per_page is clamped to 1..1000: 0 is sent as 1 and 1001 as 1000, while 1 and 1000 pass
  // unchanged. back() reads per_page because it is the last pair.
  const std::pair<std::uint64_t, const char*> sizes[] = {{0, "1"}, {1, "1"}, {1000, "1000"}, {1001, "1000"}};
  for (const auto& [wanted, sent] : sizes) {
    EXPECT_EQ(build_dataverse_request(net.agent, DATAVERSE, "q", wanted).query_pairs.back().second, sent) << wanted;
  }
}

// Only whether data.items exists decides the error: with no data.items, or a top level that is an
// array, reading fails. An object, a null or an empty array at that key gives an empty list.
TEST(DataverseAnswer, NeedsSomethingAtDataItems) {
  for (const char* text : {R"({"status": "OK", "data": {"total_count": 0}})", R"({"data": []})", R"([])"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_dataverse_answer(json::parse(text), 10).error(), FetchError::shape("no data.items"));
  }
  for (const char* text : {R"({"data": {"items": {"name": "x"}}})", R"({"data": {"items": null}})",
                           R"({"data": {"items": []}})"}) {
    SCOPED_TRACE(text);
    const auto records = read_dataverse_answer(json::parse(text), 10);
    ASSERT_TRUE(records.has_value());
    EXPECT_TRUE(records->empty());
  }
}

// "no url" is skipped without using a place, so the count of 2 is reached at B and C is never
// kept.
TEST(DataverseAnswer, StopsAfterTheCountOfKeptRecords) {
  const json answer = json::parse(R"({"data": {"items": [
      {"name": "A", "url": "https://dv.example.org/a"}, {"name": "no url"},
      {"name": "B", "url": "https://dv.example.org/b"}, {"name": "C", "url": "https://dv.example.org/c"}]}})");
  EXPECT_EQ(titles_of(read_dataverse_answer(answer, 2).value()), (std::vector<std::string>{"A", "B"}));
}

// name becomes title and url must start with http, otherwise the item is skipped. Entities in the
// description are decoded. A doi: global_id is lowercased, and a hdl: one gives no DOI. updatedAt,
// cut to its date, wins over published_at, and an updatedAt that is no date is kept as it stands.
TEST(DataverseItemMapper, MapsEachFieldByItsRule) {
  const MapperCase cases[] = {
      {"every field",
       R"({"name": "Soil cores", "url": "https://doi.org/10.7910/DVN/ABC", "description": "Cores &amp; samples",
           "publisher": "Harvard Dataverse", "global_id": "doi:10.7910/DVN/ABC",
           "updatedAt": "2023-04-05T06:07:08Z", "published_at": "2020-01-01T00:00:00Z"})",
       R"({"title":"Soil cores","url":"https://doi.org/10.7910/DVN/ABC","description":"Cores & samples",)"
       R"("publisher":"Harvard Dataverse","doi":"10.7910/dvn/abc","updated":"2023-04-05"})"},
      {"no name", R"({"url": "https://dv.example.org/a"})", "skipped"},
      {"no url", R"({"name": "A", "url": null})", "skipped"},
      {"an address that is not http", R"({"name": "A", "url": "doi:10.7910/DVN/ABC"})", "skipped"},
      {"a handle is no DOI", R"({"name": "A", "url": "https://hdl.example.org/1", "global_id": "hdl:1902.1/111"})",
       R"({"title":"A","url":"https://hdl.example.org/1"})"},
      {"published_at only without updatedAt",
       R"({"name": "A", "url": "https://dv.example.org/a", "published_at": "2020-01-02T00:00:00Z"})",
       R"({"title":"A","url":"https://dv.example.org/a","updated":"2020-01-02"})"},
      {"a present updatedAt that is no date stands",
       R"({"name": "A", "url": "https://dv.example.org/a", "updatedAt": "yesterday",
           "published_at": "2020-01-02T00:00:00Z"})",
       R"({"title":"A","url":"https://dv.example.org/a","updated":"yesterday"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(shown(dataverse_item_to_dataset(json::parse(c.item))), c.expected);
  }
}

TEST(DataverseSearch, SendsOneRequestAndMapsTheAnswer) {
  auto net = make_fake_net();
  net.transport->push(ok(R"({"status": "OK", "data": {"items": [{"name": "A", "url": "https://dv.example.org/a"}]}})"));
  const auto records = dataverse_search(net.agent, DATAVERSE, "soil", 3);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), std::vector<std::string>{"A"});
  const auto sent = net.transport->requests();
  ASSERT_EQ(sent.size(), 1u);
  // The count goes out as per_page=3 after q and type.
  EXPECT_EQ(sent[0].url, "https://dv.example.org/api/search?q=soil&type=dataset&per_page=3");

  // The same net is reused; the 502 queued here is consumed by the second search.
  net.transport->push(testing_support::CannedResponse{502, {}, ""});
  EXPECT_EQ(dataverse_search(net.agent, DATAVERSE, "soil", 3).error(), FetchError::status(502));
}

// ---- NADA ----

TEST(NadaRequest, AsksTheCatalogSearchUnderTheBase) {
  // The query goes out as sk and the count as ps, under base + "/api/catalog/search".
  auto net = make_fake_net();
  const Request request = build_nada_request(net.agent, NADA, "household survey", 25);
  EXPECT_EQ(request.url, "https://microdata.example.org/index.php/api/catalog/search");
  EXPECT_EQ(request.query_pairs, (TextPairs{{"sk", "household survey"}, {"ps", "25"}}));
  EXPECT_TRUE(request.headers.empty());
  EXPECT_EQ(request.timeout, std::chrono::seconds(15));
}

// A missing result.rows, rows at the top level, or a null body fail with "no result.rows"; rows
// that are present but not a list give an empty list instead.
TEST(NadaAnswer, NeedsSomethingAtResultRows) {
  for (const char* text : {R"({"result": {"found": 0}})", R"({"rows": []})", R"(null)"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_nada_answer(json::parse(text), NADA, 10).error(), FetchError::shape("no result.rows"));
  }
  const auto not_a_list = read_nada_answer(json::parse(R"({"result": {"rows": "none"}})"), NADA, 10);
  ASSERT_TRUE(not_a_list.has_value());
  EXPECT_TRUE(not_a_list->empty());
}

// An id is required, whether a number or a string. The item's own url is used when present;
// otherwise the URL is base + "/catalog/" + id. An abstract equal to "null" is dropped, while one
// that merely contains it is kept. The DOI loses its resolver host and is lowercased, changed is
// cut to its date, and total_downloads text becomes popularity.
TEST(NadaItemMapper, MapsEachFieldByItsRule) {
  const MapperCase cases[] = {
      {"every field",
       R"({"id": 4123, "title": "Living Standards Survey 2019", "url": "https://microdata.example.org/study/4123",
           "abstract": "A national household survey.", "authoring_entity": "National Statistics Office",
           "doi": "https://doi.org/10.48529/XYZ-123", "changed": "2022-11-30 10:11:12", "total_downloads": "1234"})",
       R"({"title":"Living Standards Survey 2019","url":"https://microdata.example.org/study/4123",)"
       R"("description":"A national household survey.","publisher":"National Statistics Office",)"
       R"("doi":"10.48529/xyz-123","updated":"2022-11-30","popularity":1234})"},
      {"address made from the base and the id", R"({"id": 77, "title": "Census"})",
       R"({"title":"Census","url":"https://microdata.example.org/index.php/catalog/77"})"},
      {"no id: skipped even with its own address", R"({"title": "Census", "url": "https://x.example.org/1"})",
       "skipped"},
      {"no title", R"({"id": 1})", "skipped"},
      {"the literal abstract null is no description", R"({"id": "ab-1", "title": "T", "abstract": "null"})",
       R"({"title":"T","url":"https://microdata.example.org/index.php/catalog/ab-1"})"},
      {"an abstract that only contains null stays",
       R"({"id": 2, "title": "T", "abstract": "null hypothesis"})",
       R"({"title":"T","url":"https://microdata.example.org/index.php/catalog/2","description":"null hypothesis"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(shown(nada_item_to_dataset(json::parse(c.item), NADA)), c.expected);
  }
}

// Three rows are found but the count of 2 keeps One and Two, and ps=2 carries the count in the
// request.
TEST(NadaSearch, SendsOneRequestAndStopsAtTheCount) {
  auto net = make_fake_net();
  net.transport->push(ok(R"({"result": {"found": 3, "rows": [
      {"id": 1, "title": "One"}, {"id": 2, "title": "Two"}, {"id": 3, "title": "Three"}]}})"));
  const auto records = nada_search(net.agent, NADA, "labour force", 2);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"One", "Two"}));
  const auto sent = net.transport->requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].url, "https://microdata.example.org/index.php/api/catalog/search?sk=labour%20force&ps=2");
}

}  // namespace families_dataverse_nada_test
}  // namespace vlk
