/*
 * Tests the CKAN family adapter: the package_search request, the reading of the answer envelope,
 * the mapping of one package object to a Dataset, and the search call that sends one request
 * through a fake transport and maps what comes back. A CkanPortal gives the API base, a dataset
 * page prefix to which the package name is appended for the record URL, and a flag that, as the
 * bilingual cases show, cuts an "A | B" organization title to its first part. The mapper table
 * spells out, field by field, which source wins when several are present.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sources/families/ckan.hpp"
#include "net/send.hpp"
#include "support/adapter_harness.hpp"
#include "support/fake_transport.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

// Positional fields: API base, dataset page prefix, bilingual flag off; BILINGUAL turns the flag
// on.
constexpr CkanPortal PORTAL{"https://ckan.example.org/api/3/action", "https://ckan.example.org/dataset/", false};
constexpr CkanPortal BILINGUAL{"https://open.example.ca/data/api/action", "https://open.example.ca/data/en/dataset/",
                               true};

// A record with only title and URL set, which is what a package carrying nothing but a name maps
// to.
Dataset record(std::string title, std::string url) {
  Dataset expected;
  expected.title = std::move(title);
  expected.url = std::move(url);
  return expected;
}

// The count goes out as rows and fq limits results to the dataset type. The request is a GET with
// no headers, no credentials and a 15 second timeout.
TEST(CkanRequest, AsksPackageSearchForDatasetsOnly) {
  auto net = make_fake_net();
  const Request request = build_ckan_request(net.agent, PORTAL, "sea ice", 7);
  EXPECT_EQ(request.url, "https://ckan.example.org/api/3/action/package_search");
  EXPECT_EQ(request.query_pairs, (TextPairs{{"q", "sea ice"}, {"fq", "dataset_type:dataset"}, {"rows", "7"}}));
  EXPECT_TRUE(request.headers.empty());
  EXPECT_EQ(request.timeout, std::chrono::seconds(15));
  EXPECT_FALSE(request.post);
  EXPECT_FALSE(request.credentialed);
}

// Only a JSON boolean true counts: false, the string "true", a missing key, or a top level that is
// not an object all give the same shape error, even when results are present.
TEST(CkanAnswer, CountsOnlyWhenThePortalReportsSuccess) {
  for (const char* text : {R"({"success": false, "result": {"results": [{"name": "a"}]}})",
                           R"({"success": "true", "result": {"results": []}})", R"({"result": {"results": []}})",
                           R"([{"success": true}])", R"("success")"}) {
    SCOPED_TRACE(text);
    const auto answer = read_ckan_answer(json::parse(text), PORTAL, 10);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), FetchError::shape("CKAN did not report success"));
  }
}

// Once success is true, a missing result, a null result or results that are not an array yield an
// empty list, not an error.
TEST(CkanAnswer, SuccessWithoutAPackageListIsEmpty) {
  for (const char* text : {R"({"success": true})", R"({"success": true, "result": {"results": {"name": "a"}}})",
                           R"({"success": true, "result": null})"}) {
    SCOPED_TRACE(text);
    const auto answer = read_ckan_answer(json::parse(text), PORTAL, 10);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->empty());
  }
}

// The count of 3 counts kept records only. The item without a name, the bare string and the name
// with a space are skipped without using a place, so reading stops after "three" and "four" never
// appears.
TEST(CkanAnswer, KeepsAnswerOrderSkipsUnusableItemsAndStopsAtTheCount) {
  const json answer = json::parse(R"({"success": true, "result": {"results": [
      {"name": "one"}, {"title": "no name"}, "not an object", {"name": "two"},
      {"name": "has space"}, {"name": "three"}, {"name": "four"}]}})");
  const auto records = read_ckan_answer(answer, PORTAL, 3);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(titles_of(*records), (std::vector<std::string>{"one", "two", "three"}));
}

// expected is nullopt when the mapper must skip the package.
struct MapperCase {
  const char* label;
  std::string package;
  const CkanPortal* portal;
  std::optional<Dataset> expected;
};

// Expected output of the "every field" case. The title is trimmed and its HTML tag removed. The
// markdown notes lose their emphasis and keep the link text without its address. The DOI extra
// loses its resolver prefix and is lowercased. last_modified wins over metadata_modified,
// downloads become popularity, and url becomes an alias.
Dataset full_record() {
  Dataset expected = record("Sea ice extent", "https://ckan.example.org/dataset/sea-ice");
  expected.description = "Daily sea ice extent from satellites.";
  expected.publisher = "Polar Institute";
  expected.doi = "10.1234/abc.5";
  expected.license = "Creative Commons Attribution";
  expected.updated = "2024-03-05";
  expected.popularity = 42;
  expected.aliases = {"https://polar.example.org/ice"};
  return expected;
}

// Copies base, applies change, and returns the copy, so each case states only the fields that
// differ from NAMED.
Dataset with(Dataset base, auto&& change) {
  change(base);
  return base;
}

// What a package holding only the name "n" maps to: the title falls back to the name and the URL
// is the page prefix plus the name.
const Dataset NAMED = record("n", "https://ckan.example.org/dataset/n");

TEST(CkanPackageMapper, MapsEachFieldByItsRule) {
  // License cases: longer than 100 characters is dropped and 100 is kept; license_id
  // "notspecified" drops the title; with no license_title, the first resource with a non-empty
  // license supplies it.
  const std::string long_license(101, 'L');
  const std::string max_license(100, 'L');
  // DOI order as the cases show: extras keyed exactly "DOI" come first (lowercase "doi" is passed
  // over), and empty values or malformed entries are passed over. A DOI extra that does not
  // normalise decides on its own and leaves no DOI. digital_object_identifier is next, then only
  // the first identifier extra. Values lose a doi: prefix or resolver host and are lowercased.
  const std::vector<MapperCase> cases = {
      {"every field", R"({"name": "sea-ice", "title": " Sea ice <b>extent</b> ",
          "notes": "**Daily** sea ice extent from [satellites](https://x.example.org).",
          "extras": [{"key": "DOI", "value": "https://doi.org/10.1234/ABC.5"}],
          "organization": {"title": "Polar Institute"}, "license_title": "Creative Commons Attribution",
          "license_id": "cc-by", "last_modified": "2024-03-05T10:00:00", "metadata_modified": "2020-01-01T00:00:00",
          "total_res_downloads": 42, "url": "https://polar.example.org/ice"})",
       &PORTAL, full_record()},
      {"title falls back to the name", R"({"name": "only-name"})", &PORTAL,
       record("only-name", "https://ckan.example.org/dataset/only-name")},
      {"no name: skipped even with a title", R"({"title": "Has a title", "notes": "x"})", &PORTAL, std::nullopt},
      {"empty name: skipped", R"({"name": "  ", "title": "t"})", &PORTAL, std::nullopt},
      {"name with a space makes an unusable address", R"({"name": "a b", "title": "t"})", &PORTAL, std::nullopt},
      {"empty DOI extra passed over for the next one",
       R"({"name": "n", "extras": [{"key": "DOI", "value": ""}, {"key": "doi", "value": "10.9999/lower"},
           {"key": "DOI", "value": "10.5555/Second"}]})",
       &PORTAL, with(NAMED, [](Dataset& d) { d.doi = "10.5555/second"; })},
      {"extras elements that are not objects, whose key is not text or whose value is no text are passed over",
       R"({"name": "n", "extras": ["DOI", {"key": ["DOI"], "value": "10.1111/a"},
           {"key": "DOI", "value": {"id": "10.3333/c"}}, {"key": "DOI", "value": "10.2222/b"}]})",
       &PORTAL, with(NAMED, [](Dataset& d) { d.doi = "10.2222/b"; })},
      {"a DOI extra that does not normalise leaves no DOI",
       R"({"name": "n", "extras": [{"key": "DOI", "value": "pending"}], "digital_object_identifier": "10.3333/c"})",
       &PORTAL, NAMED},
      {"digital_object_identifier before the identifier extra",
       R"({"name": "n", "digital_object_identifier": "doi:10.3333/C",
           "extras": [{"key": "identifier", "value": "10.4444/d"}]})",
       &PORTAL, with(NAMED, [](Dataset& d) { d.doi = "10.3333/c"; })},
      {"identifier extra through the resolver host",
       R"({"name": "n", "extras": [{"key": "identifier", "value": "https://doi.org/10.6666/F"}]})", &PORTAL,
       with(NAMED, [](Dataset& d) { d.doi = "10.6666/f"; })},
      {"only the first identifier extra is tried",
       R"({"name": "n", "extras": [{"key": "identifier", "value": "urn:uuid:1234 10.7777/g"},
           {"key": "identifier", "value": "10.8888/h"}]})",
       &PORTAL, NAMED},
      {"bilingual organization title keeps the first language",
       R"({"name": "n", "organization": {"title": "Statistics Canada | Statistique Canada"}})", &BILINGUAL,
       with(record("n", "https://open.example.ca/data/en/dataset/n"),
            [](Dataset& d) { d.publisher = "Statistics Canada"; })},
      {"the same title on another portal stays whole",
       R"({"name": "n", "organization": {"title": "Statistics Canada | Statistique Canada"}})", &PORTAL,
       with(NAMED, [](Dataset& d) { d.publisher = "Statistics Canada | Statistique Canada"; })},
      {"publisher_name extra comes first",
       R"({"name": "n", "organization": {"title": "Org"}, "author": "Au",
           "extras": [{"key": "Publisher", "value": "Pub"}, {"key": "publisher_name", "value": "PN"}]})",
       &PORTAL, with(NAMED, [](Dataset& d) { d.publisher = "PN"; })},
      {"Publisher extra before the author",
       R"({"name": "n", "organization": null, "author": "Au", "extras": [{"key": "Publisher", "value": "Pub"}]})",
       &PORTAL, with(NAMED, [](Dataset& d) { d.publisher = "Pub"; })},
      {"author last", R"({"name": "n", "author": "Au"})", &PORTAL,
       with(NAMED, [](Dataset& d) { d.publisher = "Au"; })},
      {"license from the first resource that has one",
       R"({"name": "n", "resources": [{"format": "CSV"}, {"license": ""}, {"license": "ODbL"}, {"license": "X"}]})",
       &PORTAL, with(NAMED, [](Dataset& d) { d.license = "ODbL"; })},
      {"a license of 101 characters is dropped",
       R"({"name": "n", "license_title": ")" + long_license + R"("})", &PORTAL, NAMED},
      {"a license of 100 characters is kept",
       R"({"name": "n", "license_title": ")" + max_license + R"("})", &PORTAL,
       with(NAMED, [&](Dataset& d) { d.license = max_license; })},
      {"license_id notspecified drops the license",
       R"({"name": "n", "license_title": "License not specified", "license_id": "notspecified"})", &PORTAL, NAMED},
      {"a present last_modified that is no date stands",
       R"({"name": "n", "last_modified": "sometime", "metadata_modified": "2023-01-02T03:04:05.678"})", &PORTAL,
       with(NAMED, [](Dataset& d) { d.updated = "sometime"; })},
      {"modified extra before dcat_modified and the rest",
       R"({"name": "n", "extras": [{"key": "dcat_modified", "value": "2021-01-01"},
           {"key": "modified", "value": "20220304"}], "metadata_modified": "2023-01-02T03:04:05"})",
       &PORTAL, with(NAMED, [](Dataset& d) { d.updated = "2022-03-04"; })},
      {"remote_last_updated before metadata_modified",
       R"({"name": "n", "remote_last_updated": "2019-05-06", "metadata_modified": "2023-01-02T03:04:05"})", &PORTAL,
       with(NAMED, [](Dataset& d) { d.updated = "2019-05-06"; })},
      {"metadata_modified cut to its date",
       R"({"name": "n", "metadata_modified": "2023-01-02T03:04:05.678901"})", &PORTAL,
       with(NAMED, [](Dataset& d) { d.updated = "2023-01-02"; })},
      {"downloads as a numeric text", R"({"name": "n", "total_res_downloads": "17"})", &PORTAL,
       with(NAMED, [](Dataset& d) { d.popularity = 17; })},
      {"an alias only when it starts with http", R"({"name": "n", "url": "ftp://files.example.org/x"})", &PORTAL,
       NAMED},
      {"alias test is case-sensitive", R"({"name": "n", "url": "HTTP://example.org/x"})", &PORTAL, NAMED},
      {"a NUL in the notes separates words and never becomes U+FFFD",
       R"({"name": "n", "notes": "Daily\u0000rainfall\n\n- gauges\u0000"})", &PORTAL,
       with(NAMED, [](Dataset& d) { d.description = "Daily rainfall gauges"; })},
  };
  // Publisher order checked here: publisher_name extra, Publisher extra, author last. Updated: a
  // present last_modified stands even when it is no date; the modified extra beats dcat_modified
  // whatever its position; remote_last_updated beats metadata_modified, which is cut to its date.
  // Comparing through shown() also covers the nullopt cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(shown(ckan_package_to_dataset(json::parse(c.package), *c.portal)), shown(c.expected));
  }
}

// The b run would end at character 401, past the limit of 320, so the cut falls back to the space
// after the a run and appends "...".
TEST(CkanPackageMapper, CutsLongNotesTo320Characters) {
  json package = {{"name", "n"}, {"notes", std::string(200, 'a') + " " + std::string(200, 'b')}};
  const auto mapped = ckan_package_to_dataset(package, PORTAL);
  ASSERT_TRUE(mapped.has_value());
  EXPECT_EQ(mapped->description, std::string(200, 'a') + "...");
}

// "count" in the answer is not used; records come from results in their order.
TEST(CkanSearch, SendsOneRequestAndMapsTheAnswer) {
  auto net = make_fake_net();
  net.transport->push(ok(R"({"success": true, "result": {"count": 2, "results": [
      {"name": "a", "title": "Alpha"}, {"name": "b", "title": "Beta"}]}})"));
  const auto records = ckan_search(net.agent, PORTAL, "ice & snow", 5);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(*records, (std::vector<Dataset>{record("Alpha", "https://ckan.example.org/dataset/a"),
                                            record("Beta", "https://ckan.example.org/dataset/b")}));
  const auto sent = net.transport->requests();
  ASSERT_EQ(sent.size(), 1u);
  // Query pairs keep their order and are percent-encoded: the space becomes %20, & becomes %26 and
  // the fq colon becomes %3A.
  EXPECT_EQ(sent[0].url,
            "https://ckan.example.org/api/3/action/package_search?q=ice%20%26%20snow&fq=dataset_type%3Adataset&rows=5");
  EXPECT_EQ(sent[0].timeout, std::chrono::seconds(15));
  EXPECT_FALSE(sent[0].post);
}

// List markers, table pipes and the separator row, heading hashes and code fences are all removed,
// and what is left is joined with single spaces.
TEST(CkanSearch, NotesKeepTheirMarkdownStructure) {
  auto net = make_fake_net();
  net.transport->push(ok(R"({"success": true, "result": {"results": [
      {"name": "a", "title": "Alpha", "notes": "Contains:\n\n- rainfall\n- temperature"},
      {"name": "b", "title": "Beta", "notes": "| Year | Value |\n|---|---|\n| 2020 | 5 |"},
      {"name": "c", "title": "Gamma", "notes": "Read me.\n# Files\n```\nrain.csv\n```"}]}})"));
  const auto records = ckan_search(net.agent, PORTAL, "rain", 5);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  std::vector<std::optional<std::string>> descriptions;
  for (const Dataset& found : *records) descriptions.push_back(found.description);
  EXPECT_EQ(descriptions, (std::vector<std::optional<std::string>>{
                              "Contains: rainfall temperature", "Year Value 2020 5", "Read me. Files rain.csv"}));
}

// One net is reused; each push queues one response that the next search consumes.
TEST(CkanSearch, PassesSendAndParseFailuresOn) {
  auto net = make_fake_net();
  net.transport->push(testing_support::CannedResponse{404, {}, "missing"});
  EXPECT_EQ(ckan_search(net.agent, PORTAL, "x", 5).error(), FetchError::status(404));

  // A body that is not JSON gives a Shape error whose text starts with "not JSON: "; the rest of
  // the text is not pinned down.
  net.transport->push(ok("<html>maintenance</html>"));
  const auto not_json = ckan_search(net.agent, PORTAL, "x", 5);
  ASSERT_FALSE(not_json.has_value());
  EXPECT_EQ(not_json.error().kind(), FetchError::Kind::Shape);
  EXPECT_TRUE(not_json.error().text().starts_with("not JSON: ")) << not_json.error().text();

  // A failing envelope from a live search gives the same error text as read_ckan_answer.
  net.transport->push(ok(R"({"success": false, "error": {"message": "bad"}})"));
  EXPECT_EQ(ckan_search(net.agent, PORTAL, "x", 5).error(), FetchError::shape("CKAN did not report success"));
}

}  // namespace
}  // namespace vlk
