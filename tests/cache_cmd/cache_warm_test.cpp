/*
 * Tests the cache warm command against a fake network: which catalog sources get selected, the
 * count and error texts, what warm_catalogs writes to and removes from the cache, and how
 * report_warm and cache_warm print results as text or JSON. The Warm fixture builds a scratch
 * cache directory and a fake transport with three canned routes. Two of those routes succeed and
 * one answers 503, so a single run yields both a stored catalog and a recorded failure. Tests get
 * registry rows from select_warm_catalogs, pass them to warm_catalogs, then hand the resulting
 * reports to report_warm.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/dataset_json.hpp"
#include "cache/store.hpp"
#include "cache_cmd/cache_warm.hpp"
#include "find/catalog/catalog_download.hpp"
#include "sources/registry.hpp"
#include "support/fake_transport.hpp"
#include "support/output_capture.hpp"
#include "support/scratch_dir.hpp"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using output_testing::OutputCapture;
using output_testing::OutputSettingsScope;
using testing_support::CannedResponse;
using testing_support::make_fake_net;
using testing_support::ok;
using testing_support::read_file;
using testing_support::ScratchDir;
using testing_support::write_file;

// Reduces rows to their ids so that both order and contents compare in one EXPECT_EQ; each pointer
// is dereferenced, so rows must hold no nulls.
std::vector<std::string_view> ids(const std::vector<const SourceSpec*>& rows) {
  std::vector<std::string_view> out;
  for (const SourceSpec* row : rows) out.push_back(row->id);
  return out;
}

// Selection follows the registry's order, not the order asked for: ecb, imf, ecb yields imf then
// ecb, with the duplicate dropped. An empty request selects every catalog source, and a
// non-catalog id such as zenodo yields an empty list rather than an error.
TEST(WarmSelection, RegistryOrderEachOnce) {
  const auto all = select_warm_catalogs({});
  EXPECT_EQ(all.size(), static_cast<std::size_t>(std::ranges::count_if(SOURCE_REGISTRY, is_catalog_source)));
  for (const SourceSpec* row : all) EXPECT_TRUE(is_catalog_source(*row)) << row->id;
  EXPECT_EQ(ids(select_warm_catalogs({"ecb", "imf", "ecb"})), (std::vector<std::string_view>{"imf", "ecb"}));
  EXPECT_EQ(ids(select_warm_catalogs({"zenodo"})), std::vector<std::string_view>{});
}

// The phrase is singular only for exactly one. The partial error counts failed ids against the
// total, joins them with commas, and puts a Try hint on a second line.
TEST(WarmTexts, CountPhraseAndPartialError) {
  EXPECT_EQ(catalog_count_phrase(0), "0 catalogs");
  EXPECT_EQ(catalog_count_phrase(1), "1 catalog");
  EXPECT_EQ(catalog_count_phrase(26), "26 catalogs");
  EXPECT_EQ(partial_warm_error({"imf"}, 1).message(),
            "1 of 1 catalog failed to download: imf\n  Try:   run `velkaris cache warm` again later; searches still use "
            "what did download");
  // The first 44 characters are exactly the summary line, ending just before the newline.
  EXPECT_EQ(partial_warm_error({"imf", "ecb"}, 3).message().substr(0, 44), "2 of 3 catalogs failed to download: imf, ecb");
}

// One dataflow, so a successful download here counts 1 entry; the second body lists two
// collections, so it counts 2.
const std::string SDMX_ONE = R"(<S><Dataflow id="EXR" agencyID="ECB"><Name>Exchange rates</Name></Dataflow></S>)";
const std::string STAC_TWO = R"({"collections":[{"id":"a"},{"id":"b"}],"links":[]})";

// Members initialize in declaration order, so the scratch directory exists before ctx builds
// cache_dir from it. The quiet scope silences status output while the fixture lives.
struct Warm {
  ScratchDir dir;
  testing_support::FakeNet net = make_fake_net();
  Context ctx{Credentials{}, dir / "cache", net.agent};
  OutputSettingsScope quiet{StatusMode::Quiet};

  // Requests to these base URLs get the canned answers. The third always answers 503 with an empty
  // body, which warm_catalogs reports as "answered HTTP 503".
  Warm() {
    net.transport->route("https://data-api.ecb.europa.eu/", ok(SDMX_ONE));
    net.transport->route("https://earth-search.aws.element84.com/", ok(STAC_TWO));
    net.transport->route("https://api.imf.org/", CannedResponse{503, {}, ""});
  }
  // Path of one entry in a namespace, <cache_dir>/<ns>/<id>.json; for example file("warming",
  // "ecb") is cache/warming/ecb.json.
  fs::path file(const char* ns, const char* id) const { return ctx.cache_dir / ns / (std::string(id) + ".json"); }
};

// Seeds prior state for all three rows: warming markers for all of them, an old failure for ecb,
// an old empty catalog for imf, and outage markers for imf and ecb. The checks then show that
// success clears the failure, warming and outage records, while failure leaves the old catalog and
// both markers.
TEST(CacheWarm, StoresBooksAndReportsEachCatalog) {
  Warm warm;
  for (const char* id : {"imf", "ecb", "earth-search"}) ASSERT_TRUE(mark_warming(warm.ctx.cache_dir, id));
  write_file(warm.file("failures", "ecb"), failure_entry_json(1, "timed out"));
  write_file(warm.file("catalogs", "imf"), datasets_entry_json(1, {}));
  for (const char* id : {"imf", "ecb"}) cache_put_marker(warm.ctx.cache_dir, CacheNamespace::Outages, id, unix_now_s());

  // The ids are requested out of order, but reports come back in the order select_warm_catalogs
  // returned them: imf, ecb, earth-search.
  const auto reports = warm_catalogs(warm.ctx, select_warm_catalogs({"earth-search", "imf", "ecb"}));
  ASSERT_TRUE(reports.has_value()) << reports.error().message();
  ASSERT_EQ(reports->size(), 3u);
  EXPECT_EQ(ids({(*reports)[0].row, (*reports)[1].row, (*reports)[2].row}),
            (std::vector<std::string_view>{"imf", "ecb", "earth-search"}));
  // Each outcome is a variant holding a WarmFailure text on failure or an entry count on success:
  // 1 from the single dataflow and 2 from the two collections.
  EXPECT_EQ(std::get<WarmFailure>((*reports)[0].outcome).text, "answered HTTP 503");
  EXPECT_EQ(std::get<std::uint64_t>((*reports)[1].outcome), 1u);
  EXPECT_EQ(std::get<std::uint64_t>((*reports)[2].outcome), 2u);

  // Downloaded: catalog stored, failure record, warming and outage markers gone.
  const auto ecb = cache_read_datasets(warm.ctx.cache_dir, CacheNamespace::Catalogs, "ecb", CATALOG_TTL_S);
  ASSERT_TRUE(ecb.has_value());
  // The catalog was just written, so it is within CATALOG_TTL_S and not stale.
  EXPECT_FALSE(ecb->stale);
  EXPECT_EQ(ecb->datasets.front().title, "Exchange rates");
  EXPECT_FALSE(fs::exists(warm.file("failures", "ecb")));
  EXPECT_FALSE(fs::exists(warm.file("warming", "ecb")));
  EXPECT_FALSE(fs::exists(warm.file("warming", "earth-search")));
  EXPECT_FALSE(fs::exists(warm.file("outages", "ecb")));
  // Failed: the old catalog untouched, the failure recorded, the marker kept.
  EXPECT_EQ(read_file(warm.file("catalogs", "imf")), datasets_entry_json(1, {}));
  EXPECT_EQ(cache_read_failure(warm.ctx.cache_dir, "imf"), "answered HTTP 503");
  // The record is JSON with stored first and the message as value; only its two ends are compared
  // because the stored time differs on each run.
  const std::string record = read_file(warm.file("failures", "imf"));
  EXPECT_TRUE(record.starts_with("{\"stored\":")) << record;
  EXPECT_TRUE(record.ends_with(",\"version\":\"0.9.0\",\"value\":\"answered HTTP 503\"}")) << record;
  EXPECT_TRUE(fs::exists(warm.file("warming", "imf")));
  EXPECT_TRUE(fs::exists(warm.file("outages", "imf")));
  EXPECT_FALSE(fs::exists(warm.file("catalogs", ".probe")));

  OutputCapture out(StdStream::Stdout);
  // The third argument selects JSON, as the next test shows; here it is off, so output is text.
  const auto reported = report_warm(*reports, false, false, ColorChoice::Never);
  // Only successes reach stdout, each id padded to one column and followed by its count; the
  // failure appears only in the returned error.
  EXPECT_EQ(out.text(), "ecb                    1 entries\nearth-search           2 entries\n");
  // One failure among three still makes report_warm return an error, after it has printed the
  // successes.
  ASSERT_FALSE(reported.has_value());
  EXPECT_TRUE(reported.error().message().starts_with("1 of 3 catalogs failed to download: imf\n"));
}

// JSON lists every row in report order: failures carry an error field and successes carry entries.
// cache_warm's first flag picks JSON and its last flag asks for a dry run.
TEST(CacheWarm, DocumentWithFailureAndDryRun) {
  Warm warm;
  const auto reports = warm_catalogs(warm.ctx, select_warm_catalogs({"imf", "ecb"}));
  ASSERT_TRUE(reports.has_value());
  {
    OutputCapture out(StdStream::Stdout);
    EXPECT_FALSE(report_warm(*reports, false, true, ColorChoice::Never).has_value());
    EXPECT_EQ(nlohmann::json::parse(out.text()),
              nlohmann::json::parse(R"({"catalogs":[{"id":"imf","error":"answered HTTP 503"},{"id":"ecb","entries":1}],)"
                                    R"("dry_run":false,"schema":"velkaris-cache-warm/1"})"));
  }
  {
    OutputCapture out(StdStream::Stdout);
    // A dry run returns success and gives every row null entries, listed in registry order rather
    // than argument order.
    EXPECT_TRUE(cache_warm(true, ColorChoice::Never, {"ecb", "imf"}, true).has_value());
    EXPECT_EQ(nlohmann::json::parse(out.text()),
              nlohmann::json::parse(R"({"catalogs":[{"id":"imf","entries":null},{"id":"ecb","entries":null}],)"
                                    R"("dry_run":true,"schema":"velkaris-cache-warm/1"})"));
  }
  {
    OutputCapture out(StdStream::Stdout);
    EXPECT_TRUE(cache_warm(false, ColorChoice::Never, {"bundesbank"}, true).has_value());
    // A text dry run prints one padded line per catalog, saying it would download instead of
    // giving a count.
    EXPECT_EQ(out.text(), "bundesbank             would download\n");
  }
}

// A regular file sitting at the cache path makes the cache unwritable. warm_catalogs must then
// fail with the permissions hint and at least two links before the transport sees any request.
TEST(CacheWarm, UnwritableCacheFailsBeforeAnyDownload) {
  Warm warm;
  write_file(warm.ctx.cache_dir, "a file where the cache directory belongs");
  const auto reports = warm_catalogs(warm.ctx, select_warm_catalogs({"ecb"}));
  ASSERT_FALSE(reports.has_value());
  EXPECT_EQ(reports.error().message(), "cannot write the cache at " + warm.ctx.cache_dir.string() +
                                           "\n  Try:   check its permissions, or pick another with --cache-dir");
  EXPECT_GE(reports.error().links().size(), 2u);
  EXPECT_TRUE(warm.net.transport->requests().empty());
}

// A directory at the catalog's target path blocks storing: the download succeeds but saving fails,
// and that counts as a failure. Its text starts with the record count, and the same text goes to
// the failure record.
TEST(CacheWarm, ACatalogThatCannotBeStoredIsAFailure) {
  Warm warm;
  ASSERT_TRUE(mark_warming(warm.ctx.cache_dir, "ecb"));
  cache_put_marker(warm.ctx.cache_dir, CacheNamespace::Outages, "ecb", unix_now_s());
  fs::create_directories(warm.file("catalogs", "ecb"));  // nothing can be renamed over it
  const auto reports = warm_catalogs(warm.ctx, select_warm_catalogs({"ecb"}));
  ASSERT_TRUE(reports.has_value());
  const auto& failure = std::get<WarmFailure>(reports->front().outcome);
  EXPECT_TRUE(failure.text.starts_with("downloaded 1 record but could not store them: cannot save ")) << failure.text;
  EXPECT_TRUE(fs::exists(warm.file("warming", "ecb")));
  // The warming marker stays too, since no catalog was stored.
  EXPECT_TRUE(fs::exists(warm.file("outages", "ecb")));  // nothing was stored to search instead
  EXPECT_EQ(cache_read_failure(warm.ctx.cache_dir, "ecb"), failure.text);
}

// warm_catalog_job handles one row. A non-catalog row returns a count of 0 without any request. A
// failed download returns the failure and creates no catalogs directory.
TEST(WarmCatalogJob, LiveRowAndFailedDownloadStoreNothing) {
  Warm warm;
  const AdapterCtx ctx{warm.ctx.agent, warm.ctx.credentials, warm.ctx.cache_dir, warm.ctx.stop, true};
  const SourceSpec* zenodo = find_source("zenodo");
  ASSERT_NE(zenodo, nullptr);
  EXPECT_EQ(warm_catalog_job(*zenodo, ctx, ProgressBar()), WarmOutcome(0));
  EXPECT_TRUE(warm.net.transport->requests().empty());
  EXPECT_EQ(warm_catalog_job(*find_source("imf"), ctx, ProgressBar()),
            WarmOutcome(std::unexpected(WarmFailure{"answered HTTP 503"})));
  EXPECT_FALSE(fs::exists(warm.ctx.cache_dir / "catalogs"));
}

}  // namespace
}  // namespace vlk
