/*
 * Tests how STAC collections become Dataset records and how fetch_stac_catalog pages through a
 * catalog. The mapping tests give parsed collection JSON to stac_collection_to_dataset and compare
 * the record's JSON text, or "skipped", with a table. The paging tests build a StacRun whose fake
 * transport answers with queued or routed responses. They then check the records, the URLs
 * requested in order and the errors returned. A hand-written transport raises the stop flag after
 * one answer, to show that stopping between pages discards the pages already read.
 */
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sources/ask.hpp"
#include "sources/catalogs/stac.hpp"
#include "net/send.hpp"
#include "support/fake_transport.hpp"

namespace vlk {
namespace stac_test {

using nlohmann::json;
using testing_support::CannedResponse;
using testing_support::make_fake_net;
using testing_support::ok;

// PLAIN has no landing prefix, so record URLs are the collections URL plus "/" and the id.
// WITH_PREFIX puts the id after its prefix instead, as the first two mapping cases show.
constexpr StacCatalog PLAIN{"https://stac.example.org/v1/collections", "Example STAC", std::nullopt};
constexpr StacCatalog WITH_PREFIX{"https://stac.example.org/v1/collections", "Example STAC",
                                  "https://portal.example.org/dataset/"};

// Turns a mapping result into text that can be compared: "skipped" when the collection was
// rejected, or else the record's JSON. The expected strings follow that JSON's key order (title,
// url, description, publisher, doi, updated), and an absent field leaves out its key.
std::string shown(const std::optional<Dataset>& mapped) {
  if (!mapped) return "skipped";
  std::string out;
  write_dataset_json(*mapped, out);
  return out;
}

// Each case maps one collection. In the expectations the DOI loses its resolver prefix and is
// lowercased, and "updated" is cut to the day. Markdown emphasis, links, list marks, headings,
// table rules and code fences are removed, and the text is joined with single spaces. An id that
// is missing, blank or holds a space yields no record.
TEST(StacCollection, MappingTable) {
  const struct {
    const char* name;
    const char* collection;
    const StacCatalog* catalog;
    const char* expected;
  } cases[] = {
      {"landing with a prefix", R"({"id":"sentinel-2","title":"Sentinel 2"})", &WITH_PREFIX,
       R"({"title":"Sentinel 2","url":"https://portal.example.org/dataset/sentinel-2","publisher":"Example STAC"})"},
      {"landing without a prefix", R"({"id":"sentinel-2","title":"Sentinel 2"})", &PLAIN,
       R"({"title":"Sentinel 2","url":"https://stac.example.org/v1/collections/sentinel-2","publisher":"Example STAC"})"},
      {"no title: the id", R"({"id":"landsat"})", &PLAIN,
       R"({"title":"landsat","url":"https://stac.example.org/v1/collections/landsat","publisher":"Example STAC"})"},
      {"no id", R"({"title":"T"})", &PLAIN, "skipped"},
      {"blank id", R"({"id":"   ","title":"T"})", &PLAIN, "skipped"},
      {"id with a space cannot make an address", R"({"id":"a b"})", &PLAIN, "skipped"},
      {"markdown description, DOI, date",
       R"({"id":"c","title":"C","description":"**Bold** [link](https://x) text","sci:doi":"https://doi.org/10.5066/P9AB","updated":"2024-05-06T10:00:00Z"})",
       &PLAIN,
       R"({"title":"C","url":"https://stac.example.org/v1/collections/c","description":"Bold link text","publisher":"Example STAC","doi":"10.5066/p9ab","updated":"2024-05-06"})"},
      {"markdown list, table, later heading and fence",
       R"({"id":"m","description":"Bands:\n- red\n- nir\n## Grid\n| Res | Unit |\n|---|---|\n| 10 | m |\n```json\n{\"a\": 1}\n```"})",
       &PLAIN,
       R"({"title":"m","url":"https://stac.example.org/v1/collections/m","description":"Bands: red nir Grid Res Unit 10 m {\"a\": 1}","publisher":"Example STAC"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(stac_collection_to_dataset(json::parse(c.collection), *c.catalog)), c.expected);
  }
}

// A nullopt in kept means the licence is dropped. Only the lowercase words proprietary, various
// and other are dropped, and the surrounding spaces are trimmed first, as " proprietary " shows.
// "Proprietary" and "OTHER" are kept as written, and a blank licence is dropped.
TEST(StacCollection, LicenceTable) {
  const struct {
    const char* license;
    std::optional<std::string> kept;
  } cases[] = {
      {"proprietary", std::nullopt}, {"various", std::nullopt},        {"other", std::nullopt},
      {"Proprietary", "Proprietary"}, {"OTHER", "OTHER"},              {"CC-BY-4.0", "CC-BY-4.0"},
      {"  ", std::nullopt},          {" proprietary ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.license);
    const json collection = {{"id", "x"}, {"license", c.license}};
    const auto record = stac_collection_to_dataset(collection, PLAIN);
    // Every case has an id, so a missing record would be a mapping failure and not a licence
    // result.
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->license, c.kept);
  }
}

// A DOI held by two or more records is cleared on all of them, the first included. A unique DOI
// and an absent one are left as they are.
TEST(StacDois, SharedOnesAreClearedEverywhere) {
  std::vector<Dataset> records(5);
  const std::optional<std::string> dois[] = {"10.1/a", "10.1/b", "10.1/a", std::nullopt, "10.1/A"};
  for (std::size_t i = 0; i < records.size(); ++i) records[i].doi = dois[i];
  clear_shared_dois(records);
  EXPECT_EQ(records[0].doi, std::nullopt);
  EXPECT_EQ(records[1].doi, "10.1/b");
  EXPECT_EQ(records[2].doi, std::nullopt);
  EXPECT_EQ(records[3].doi, std::nullopt);
  EXPECT_EQ(records[4].doi, "10.1/A");  // compared byte for byte
}

// ---------------------------------------------------------------- paging

struct StacRun {
  // Members are initialized in declaration order, so ctx, declared last, is built after the
  // network, credentials, cache directory and stop flag it is given.
  testing_support::FakeNet net = make_fake_net();
  Credentials credentials;
  std::filesystem::path cache_dir = "/nonexistent";
  std::atomic<bool> stop{false};
  AdapterCtx ctx{net.agent, credentials, cache_dir, stop, false};

  // Request URLs in the order the fake transport received them.
  std::vector<std::string> urls() const {
    std::vector<std::string> out;
    for (const auto& request : net.transport->requests()) out.push_back(request.url);
    return out;
  }
};

// Builds one page body: a collection for each id, titled "Collection <id>", plus the given links.
// The links default to an empty array, which means no next page.
std::string page(const std::vector<std::string>& ids, const json& links = json::array()) {
  json collections = json::array();
  for (const auto& id : ids) collections.push_back({{"id", id}, {"title", "Collection " + id}});
  return json{{"collections", collections}, {"links", links}}.dump();
}

// Yields no titles when the fetch failed, so a comparison with expected titles also fails on
// error.
std::vector<std::string> titles(const DatasetsOrError& records) {
  std::vector<std::string> out;
  if (records)
    for (const auto& r : *records) out.push_back(r.title);
  return out;
}

// A link counts only if its rel is exactly "next" and its href is not blank. "Next", a blank or
// missing href, and an entry that is not an object are passed over, and the first usable link (p2)
// wins over p9. The second page's only link is "Next", so paging ends after two requests. The
// first request adds limit=1000 to the collections URL and uses a 90-second timeout.
TEST(StacPaging, FollowsTheFirstUsableNextLinkOnly) {
  StacRun run;
  run.net.transport->push(ok(page({"a"}, json::array({{{"rel", "self"}, {"href", "https://stac.example.org/self"}},
                                                      {{"rel", "Next"}, {"href", "https://stac.example.org/wrong"}},
                                                      {{"rel", "next"}, {"href", "   "}},
                                                      {{"rel", "next"}},
                                                      "not an object",
                                                      {{"rel", "next"}, {"href", "https://stac.example.org/p2"}},
                                                      {{"rel", "next"}, {"href", "https://stac.example.org/p9"}}}))));
  run.net.transport->push(ok(page({"b"}, json::array({{{"rel", "Next"}, {"href", "https://stac.example.org/p3"}}}))));
  const auto records = fetch_stac_catalog(PLAIN, run.ctx);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles(records), (std::vector<std::string>{"Collection a", "Collection b"}));
  EXPECT_EQ(run.urls(), (std::vector<std::string>{"https://stac.example.org/v1/collections?limit=1000",
                                                  "https://stac.example.org/p2"}));
  EXPECT_EQ(run.net.transport->requests()[0].timeout, std::chrono::seconds(90));
}

// The routed response answers every request with another next link, so only the page cap ends the
// loop. That gives 50 requests, and each page adds its one collection, for 50 records that all
// share the id x.
TEST(StacPaging, StopsAfterFiftyPages) {
  StacRun run;
  const json forever = json::array({{{"rel", "next"}, {"href", "https://stac.example.org/again"}}});
  run.net.transport->route("https://stac.example.org/", ok(page({"x"}, forever)));
  const auto records = fetch_stac_catalog(PLAIN, run.ctx);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(records->size(), 50u);
  EXPECT_EQ(run.net.transport->requests().size(), 50u);
}

// A body that is not an object, or has no collections key, is a shape error. A collections value
// that is an object rather than an array gives an empty success instead.
TEST(StacPaging, AnswersWithoutCollections) {
  const struct {
    const char* body;
    std::optional<std::string> error;
  } cases[] = {
      {R"({"links":[]})", "returned an unexpected shape: no collections array"},
      {R"({})", "returned an unexpected shape: no collections array"},
      {R"([{"collections":[]}])", "returned an unexpected shape: no collections array"},
      {R"({"collections":{"id":"x"}})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    StacRun run;
    run.net.transport->push(ok(c.body));
    const auto records = fetch_stac_catalog(PLAIN, run.ctx);
    if (c.error) {
      ASSERT_FALSE(records.has_value());
      EXPECT_EQ(records.error().fmt(), *c.error);
    } else {
      ASSERT_TRUE(records.has_value());
      EXPECT_TRUE(records->empty());
    }
  }
}

// A null collections value counts as no collections on that page, but its next link is still
// followed.
TEST(StacPaging, NullCollectionsStillFollowNext) {
  StacRun run;
  run.net.transport->push(
      ok(R"({"collections":null,"links":[{"rel":"next","href":"https://stac.example.org/p2"}]})"));
  run.net.transport->push(ok(page({"b"})));
  EXPECT_EQ(titles(fetch_stac_catalog(PLAIN, run.ctx)), std::vector<std::string>{"Collection b"});
}

// Goes through download_listing for a registered source, where an empty catalog is an error rather
// than an empty list. A 404 on page two fails the whole listing, even though page one held a
// record. A body that is not JSON gives an error whose text starts with "not JSON". Each call uses
// up the responses queued just before it.
TEST(StacPaging, EmptyCatalogAndFailuresThroughFetchCatalog) {
  const SourceSpec* row = find_source("earth-search");
  ASSERT_NE(row, nullptr);
  StacRun run;
  run.net.transport->push(ok(page({})));
  EXPECT_EQ(download_listing(*row, run.ctx).error(), FetchError::shape("the catalog came back empty"));

  run.net.transport->push(ok(page({"a"}, json::array({{{"rel", "next"}, {"href", "https://stac.example.org/p2"}}}))));
  run.net.transport->push(CannedResponse{404, {}, "gone"});
  EXPECT_EQ(download_listing(*row, run.ctx).error(), FetchError::status(404));

  run.net.transport->push(ok("<html>"));
  EXPECT_TRUE(download_listing(*row, run.ctx).error().text().starts_with("not JSON"));
}

// Page one holds "10.1234/same", and page two holds the same DOI behind the resolver and in upper
// case. After mapping normalizes them they are equal. Clearing runs over the records of all pages
// together, so both lose their DOI while "10.1234/own" stays.
TEST(StacPaging, DoisSharedAcrossPagesAreCleared) {
  StacRun run;
  json first = json::parse(page({}, json::array({{{"rel", "next"}, {"href", "https://stac.example.org/p2"}}})));
  first["collections"] = json::array({{{"id", "a"}, {"sci:doi", "10.1234/same"}}, {{"id", "b"}, {"sci:doi", "10.1234/own"}}});
  json second = json::parse(page({}));
  second["collections"] = json::array({{{"id", "c"}, {"sci:doi", "https://doi.org/10.1234/SAME"}}});
  run.net.transport->push(ok(first.dump()));
  run.net.transport->push(ok(second.dump()));
  const auto records = fetch_stac_catalog(PLAIN, run.ctx);
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 3u);
  EXPECT_EQ((*records)[0].doi, std::nullopt);
  EXPECT_EQ((*records)[1].doi, "10.1234/own");
  EXPECT_EQ((*records)[2].doi, std::nullopt);
}

// A transport that sets the stop flag once it has answered its first request.
class StopAfterFirst final : public Transport {
 public:
  StopAfterFirst(std::atomic<bool>& stop, std::string body) : stop_(stop), body_(std::move(body)) {}
  // Answers every request with status 200 and fills in the body only when head_check accepts the
  // head. It counts the call and then raises the stop flag, so the caller sees the flag only after
  // this answer.
  std::expected<Response, ClientError> perform(const WireRequest&, const HeadCheck& head_check) override {
    ++requests;
    Response response{ResponseHead{200, {}}, {}};
    if (head_check(response.head)) response.body = body_;
    stop_.store(true);
    return response;
  }
  // Number of perform calls made so far.
  int requests = 0;

 private:
  std::atomic<bool>& stop_;
  std::string body_;
};

// The first page has a next link, but the flag raised during that request is seen before the
// second page is asked for. So the fetch returns stopped, discards page one's record and makes
// exactly one request.
TEST(StacPaging, StopFlagBetweenPagesDropsWhatWasRead) {
  std::atomic<bool> stop{false};
  auto transport = std::make_shared<StopAfterFirst>(
      stop, page({"a"}, json::array({{{"rel", "next"}, {"href", "https://stac.example.org/p2"}}})));
  const Agent agent(transport, [](std::chrono::milliseconds) {});
  const Credentials credentials;
  const std::filesystem::path cache_dir = "/nonexistent";
  const AdapterCtx ctx{agent, credentials, cache_dir, stop, false};
  const auto records = fetch_stac_catalog(PLAIN, ctx);
  ASSERT_FALSE(records.has_value());
  EXPECT_EQ(records.error(), FetchError::stopped());
  EXPECT_EQ(transport->requests, 1);
}

}  // namespace stac_test
}  // namespace vlk
