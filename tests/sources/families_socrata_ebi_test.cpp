/*
 * Checks two search adapters for Socrata and EBI Search against a fake transport. Each adapter is
 * tested in four stages: building the request, reading the answer's top-level list, mapping each
 * item to a record, and the full search over the wire. For EBI, the tests also cover how a query
 * is cut down to escaped Lucene words. They check that a 400 answer leads to exactly one retry
 * with the simplified query, and only when simplifying changes the text. Each test makes its own
 * fake net or answer, so no state carries over between tests.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sources/families/ebi_search.hpp"
#include "sources/families/socrata.hpp"
#include "support/adapter_harness.hpp"
#include "support/fake_transport.hpp"

namespace vlk {
namespace families_socrata_ebi_test {

using nlohmann::json;
using namespace testing_support;

// The discovery base gets the catalog path appended. The request test expects it with nothing else
// added.
constexpr SocrataDiscovery SOCRATA{"https://api.discovery.example.org"};
// The second field is the base that mapped records' urls are built on, as the mapper cases show.
// Requests still go to the fixed EBI Search host with the domain name appended.
constexpr EbiDomain EBI{"biostudies-arrayexpress", "https://www.ebi.example.org/biostudies/arrayexpress/studies/"};

// The value of the first query pair named `key` in a request sent on the wire.
std::string sent_query_value(const WireRequest& request, std::string_view key) {
  const std::string marker = std::string(key) + "=";
  // With no '?', the unsigned npos plus one wraps to zero, so the scan starts at the beginning of
  // the url.
  const std::size_t query_start = request.url.find('?');
  std::size_t pos = query_start + 1;
  while (pos < request.url.size()) {
    std::size_t end = request.url.find('&', pos);
    if (end == std::string::npos) end = request.url.size();
    const std::string_view pair(request.url.data() + pos, end - pos);
    // The key must match a whole pair name, because the marker includes the '='. This keeps "size"
    // from matching a pair like "sizes=".
    if (pair.starts_with(marker)) return std::string(pair.substr(marker.size()));
    pos = end + 1;
  }
  return "(none)";
}

// expected is either the shown text of the mapped record or "skipped" when the mapper yields
// nothing.
struct MapperCase {
  const char* label;
  const char* item;
  const char* expected;
};

// ---- Socrata ----

TEST(SocrataRequest, AsksTheDiscoveryCatalogForDatasets) {
  auto net = make_fake_net();
  const Request request = build_socrata_request(net.agent, SOCRATA, "crime", 12);
  EXPECT_EQ(request.url, "https://api.discovery.example.org/api/catalog/v1");
  // The count goes out unchanged as the limit. Pair order matters because the test compares the
  // whole list.
  EXPECT_EQ(request.query_pairs, (TextPairs{{"q", "crime"}, {"only", "dataset"}, {"limit", "12"}}));
  EXPECT_TRUE(request.headers.empty());
  EXPECT_EQ(request.timeout, std::chrono::seconds(15));
}

TEST(SocrataAnswer, NeedsAResultsMemberOfAnyKind) {
  // A missing member, a top-level array and a bare string are all shape errors, even when the
  // array holds a "results" object.
  for (const char* text : {R"({"resultSetSize": 0})", R"([{"results": []}])", R"("results")"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_socrata_answer(json::parse(text), 10).error(), FetchError::shape("no results array"));
  }
  // A present member that is null or an object counts as no records, not as an error.
  for (const char* text : {R"({"results": null})", R"({"results": {}})", R"({"results": []})"}) {
    SCOPED_TRACE(text);
    const auto records = read_socrata_answer(json::parse(text), 10);
    ASSERT_TRUE(records.has_value());
    EXPECT_TRUE(records->empty());
  }
}

// Dates keep only their date part, HTML is stripped from the description, and download_count
// becomes popularity. The permalink always becomes an alias.
TEST(SocrataResultMapper, MapsEachFieldByItsRule) {
  const MapperCase cases[] = {
      {"every field",
       R"({"resource": {"name": "Crimes 2001 to present", "description": "<p>Reported incidents</p>",
           "attribution": "City Police", "updatedAt": "2024-06-01T12:00:00.000Z", "download_count": 98765},
           "metadata": {"domain": "data.city.example.org", "license": "Public Domain"},
           "link": "https://data.city.example.org/d/ijzp-q8t2",
           "permalink": "https://data.city.example.org/d/ijzp-q8t2-perma"})",
       R"({"title":"Crimes 2001 to present","url":"https://data.city.example.org/d/ijzp-q8t2",)"
       R"("description":"Reported incidents","publisher":"City Police","license":"Public Domain",)"
       R"("updated":"2024-06-01","popularity":98765,"aliases":["https://data.city.example.org/d/ijzp-q8t2-perma"]})"},
      {"the permalink stands in for a missing link and stays an alias",
       R"({"resource": {"name": "Permits"}, "permalink": "https://data.example.org/d/abcd"})",
       R"({"title":"Permits","url":"https://data.example.org/d/abcd","aliases":["https://data.example.org/d/abcd"]})"},
      {"publisher falls back to the domain",
       R"({"resource": {"name": "P", "attribution": " "}, "metadata": {"domain": "data.example.org"},
           "link": "https://data.example.org/d/1"})",
       R"({"title":"P","url":"https://data.example.org/d/1","publisher":"data.example.org"})"},
      {"neither link nor permalink", R"({"resource": {"name": "P"}, "link": null})", "skipped"},
      {"no name", R"({"resource": {"description": "d"}, "link": "https://data.example.org/d/1"})", "skipped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(shown(socrata_result_to_dataset(json::parse(c.item))), c.expected);
  }
}

// The item with no link is skipped and does not count toward the two asked for. "Three" is never
// mapped.
TEST(SocrataSearch, SendsOneRequestAndStopsAtTheCount) {
  auto net = make_fake_net();
  net.transport->push(ok(R"({"results": [
      {"resource": {"name": "One"}, "link": "https://d.example.org/1"},
      {"resource": {"name": "Skipped"}},
      {"resource": {"name": "Two"}, "link": "https://d.example.org/2"},
      {"resource": {"name": "Three"}, "link": "https://d.example.org/3"}]})"));
  const auto records = socrata_search(net.agent, SOCRATA, "crime", 2);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"One", "Two"}));
  const auto sent = net.transport->requests();
  ASSERT_EQ(sent.size(), 1u);
  // The wire url joins the query pairs in build order.
  EXPECT_EQ(sent[0].url, "https://api.discovery.example.org/api/catalog/v1?q=crime&only=dataset&limit=2");
}

// ---- EBI Search ----

TEST(EbiRequest, AsksTheDomainWithItsFields) {
  auto net = make_fake_net();
  const Request request = ebi_search_request(net.agent, EBI, "rna-seq liver", 10);
  EXPECT_EQ(request.url, "https://www.ebi.ac.uk/ebisearch/ws/rest/biostudies-arrayexpress");
  EXPECT_EQ(request.query_pairs, (TextPairs{{"query", "rna-seq liver"},
                                            {"format", "json"},
                                            {"size", "10"},
                                            {"fields", "name,description,abstract,release_date"}}));
  EXPECT_TRUE(request.headers.empty());
  EXPECT_EQ(request.timeout, std::chrono::seconds(15));

  // The size is clamped to 1..1000. Zero asks for one and 5000 asks for 1000. Index 2 is the size
  // pair.
  const std::pair<std::uint64_t, const char*> sizes[] = {{0, "1"}, {1000, "1000"}, {5000, "1000"}};
  for (const auto& [wanted, sent] : sizes) {
    EXPECT_EQ(ebi_search_request(net.agent, EBI, "q", wanted).query_pairs[2].second, sent) << wanted;
  }
}

// Only the upper-case operators AND, OR and NOT are dropped. Words made only of syntax characters
// vanish, and every other Lucene special character gets a backslash.
TEST(LuceneQueryWords, DropsOperatorsAndBareSyntaxAndEscapesTheRest) {
  using Words = std::vector<std::string>;
  const std::pair<const char*, Words> cases[] = {
      {"cancer AND (p53 OR brca1)", {"cancer", "\\(p53", "brca1\\)"}},
      {"AND OR", {}},
      {"and or not NOT", {"and", "or", "not"}},
      {"* ? && || - \"", {}},
      {"a-b c:d e/f \"g\" h\\i", {"a\\-b", "c\\:d", "e\\/f", "\\\"g\\\"", "h\\\\i"}},
      {"+-!(){}[]^~*?:\\/&|\"x", {"\\+\\-\\!\\(\\)\\{\\}\\[\\]\\^\\~\\*\\?\\:\\\\\\/\\&\\|\\\"x"}},
      {"  leber\tcell\xC2\xA0line\xE3\x80\x80 ", {"leber", "cell", "line"}},
      {"gène:ARN", {"gène\\:ARN"}},
      {"", {}},
  };
  for (const auto& [query, words] : cases) {
    EXPECT_EQ(lucene_query_words(query), words) << query;
  }
}

TEST(EbiRetryQuery, IsAskedOnlyWhenSimplifyingChangesSomething) {
  // The words are joined by single spaces. A result equal to the original, or empty, means there
  // is nothing to retry.
  EXPECT_EQ(ebi_retry_query("cancer AND (p53 OR brca1)"), "cancer \\(p53 brca1\\)");
  EXPECT_EQ(ebi_retry_query("liver  cells"), "liver cells");  // spacing alone differs
  EXPECT_EQ(ebi_retry_query("liver cells"), std::nullopt);
  EXPECT_EQ(ebi_retry_query("AND OR"), std::nullopt);
  // "(" and ")" are bare syntax, so no words remain and there is no retry.
  EXPECT_EQ(ebi_retry_query("( )"), std::nullopt);
}

TEST(EbiAnswer, NeedsAnEntriesArray) {
  // Unlike Socrata, a null member is an error here. An object under "entries" and a top-level
  // array are errors too.
  for (const char* text : {R"({"hitCount": 0})", R"({"entries": null})", R"({"entries": {"acc": "E-1"}})",
                           R"([{"entries": []}])"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_ebi_answer(json::parse(text), EBI, 10).error(), FetchError::shape("no entries array"));
  }
  const auto empty = read_ebi_answer(json::parse(R"({"hitCount": 0, "entries": []})"), EBI, 10);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

// Each field is a list, and its first element is used. The url is the domain base plus the
// accession, and "20210315" becomes "2021-03-15".
TEST(EbiEntryMapper, MapsEachFieldByItsRule) {
  const MapperCase cases[] = {
      {"every field",
       R"({"acc": "E-MTAB-1234", "id": "E-MTAB-1234", "fields": {"name": ["RNA-seq of liver"],
           "description": ["Bulk RNA-seq of mouse liver."], "abstract": ["unused"], "release_date": ["20210315"]}})",
       R"({"title":"RNA-seq of liver","url":"https://www.ebi.example.org/biostudies/arrayexpress/studies/E-MTAB-1234",)"
       R"("description":"Bulk RNA-seq of mouse liver.","updated":"2021-03-15"})"},
      {"the abstract when there is no description",
       R"({"acc": "S-1", "fields": {"name": ["N"], "description": [], "abstract": ["From the abstract"]}})",
       R"({"title":"N","url":"https://www.ebi.example.org/biostudies/arrayexpress/studies/S-1",)"
       R"("description":"From the abstract"})"},
      {"no accession", R"({"id": "S-1", "fields": {"name": ["N"]}})", "skipped"},
      {"no name", R"({"acc": "S-1", "fields": {"name": []}})", "skipped"},
      {"name not a list", R"({"acc": "S-1", "fields": {"name": "N"}})", "skipped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(shown(ebi_entry_to_dataset(json::parse(c.item), EBI)), c.expected);
  }
}

constexpr const char* ONE_ENTRY = R"({"entries": [{"acc": "E-1", "fields": {"name": ["Found"]}}]})";

// The first canned answer is a 400, so the simplified query is sent with the same size and host.
TEST(EbiSearch, AsksOnceMoreWithTheSimplifiedQueryAfterA400) {
  auto net = make_fake_net();
  net.transport->push(CannedResponse{400, {}, "syntax error"});
  net.transport->push(ok(ONE_ENTRY));
  const auto records = ebi_search(net.agent, EBI, "cancer AND (p53 OR brca1)", 5);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), std::vector<std::string>{"Found"});
  const auto sent = net.transport->requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent_query_value(sent[0], "query"), "cancer%20AND%20(p53%20OR%20brca1)");
  // The escaping backslashes go out as %5C. The parentheses stay unencoded on the wire.
  EXPECT_EQ(sent_query_value(sent[1], "query"), "cancer%20%5C(p53%20brca1%5C)");
  EXPECT_EQ(sent_query_value(sent[1], "size"), "5");
  EXPECT_TRUE(sent[1].url.starts_with("https://www.ebi.ac.uk/ebisearch/ws/rest/biostudies-arrayexpress?"));
}

TEST(EbiSearch, TheSecondFailureReplacesTheFirst) {
  auto net = make_fake_net();
  // "a:b" simplifies to "a\:b", which differs, so a retry happens. The 503 from the retry is what
  // the caller sees.
  net.transport->push(CannedResponse{400, {}, ""});
  net.transport->push(CannedResponse{503, {}, ""});
  EXPECT_EQ(ebi_search(net.agent, EBI, "a:b", 5).error(), FetchError::status(503));
  EXPECT_EQ(net.transport->requests().size(), 2u);
}

TEST(EbiSearch, KeepsTheFirstFailureWhenThereIsNothingElseToAsk) {
  struct Case {
    const char* query;
    std::uint16_t status;
    FetchError expected;
  };
  // A successful answer is queued after each failure. One request proves it was never asked for.
  const Case cases[] = {
      {"AND OR", 400, FetchError::status(400)},      // simplifies to nothing
      {"liver cells", 400, FetchError::status(400)}, // simplifies to itself
      {"a:b", 404, FetchError::status(404)},         // only a 400 is retried
      {"a:b", 500, FetchError::status(500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto net = make_fake_net();
    net.transport->push(CannedResponse{c.status, {}, ""});
    net.transport->push(ok(ONE_ENTRY));
    EXPECT_EQ(ebi_search(net.agent, EBI, c.query, 5).error(), c.expected);
    EXPECT_EQ(net.transport->requests().size(), 1u);
  }
}

TEST(EbiSearch, AShapeFailureIsNotRetried) {
  auto net = make_fake_net();
  // A 200 answer without entries is a shape error. The retry happens only for a 400 status, so the
  // queued good answer stays unused.
  net.transport->push(ok(R"({"hitCount": 3})"));
  net.transport->push(ok(ONE_ENTRY));
  EXPECT_EQ(ebi_search(net.agent, EBI, "a:b", 5).error(), FetchError::shape("no entries array"));
  EXPECT_EQ(net.transport->requests().size(), 1u);
}

}  // namespace families_socrata_ebi_test
}  // namespace vlk
