/*
 * Tests one source's search job. It checks the key check first, then the outage marker, then
 * either the per-query answers cache or a stored or downloaded catalog, then the adapter entry
 * point, and finally the status the outcome carries. The scripted entry point reads and writes the
 * global Script, which SetUp resets, so tests set its answer, error or throw and then inspect the
 * calls and context it saw. Each fixture owns a scratch cache directory and a fake network. The
 * run_source tests add the channel and progress bar that wrap ask_source.
 */
#include "support/dataset_json.hpp"
#include "find/source_job.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cache/store.hpp"
#include "find/answer_key.hpp"
#include "lib/settings.hpp"
#include "sources/registry.hpp"
#include "support/fake_transport.hpp"
#include "support/output_capture.hpp"
#include "support/scratch_dir.hpp"
#include "support/search_fixture.hpp"

namespace vlk {

namespace source_job_test {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

// Builds a dataset whose URL is the title with spaces turned into dashes, so records from the
// script and from a stored cache compare equal.
Dataset record(std::string_view title) {
  std::string slug(title);
  for (char& c : slug)
    if (c == ' ') c = '-';
  return Dataset::new_(title, "https://example.org/" + slug);
}

std::vector<std::string> titles(const std::vector<Dataset>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.title);
  return out;
}

// The scripted entry point: what it answers is set per test; these tests run
// it on the calling thread only.
struct Script {
  // When set, the entry point returns this error instead of records.
  std::optional<FetchError> error;
  std::vector<std::string> answer = {"Sea ice extent", "Ocean heat"};
  // Checked before error, so a throw wins when both are set.
  bool throws = false;
  // These fields record what the last call received, for tests to check afterwards.
  int calls = 0;
  std::string query;
  std::uint64_t per_source = 0;
  bool refresh = false;
  bool stop_seen = false;
};
Script script;

// Records the inputs before any throw or error return, so they can be checked even for a failed
// call.
DatasetsOrError scripted_search(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  ++script.calls;
  script.query = query;
  script.per_source = per_source;
  script.refresh = ctx.refresh;
  script.stop_seen = ctx.stop.load();
  if (script.throws) throw std::runtime_error("boom");
  if (script.error) return std::unexpected(*script.error);
  std::vector<Dataset> out;
  for (const auto& t : script.answer) out.push_back(record(t));
  return out;
}

// The catalog download path runs the same script with an empty query and a per-source count of 0.
DatasetsOrError scripted_list(const AdapterCtx& ctx) {
  return scripted_search(ctx, "", 0);
}

// Compile-time rows wired to the scripted entry point. Outcomes are checked by comparing their
// spec pointer with these constants' addresses.
constexpr SourceSpec live_row(std::string_view id, bool cache_answers = true, KeyNeed need = KeyNeed::None,
                              KeySlot slot = KeySlot::Huggingface) {
  return testing_support::live_test_row(id, &scripted_search, cache_answers, need, slot);
}

constexpr SourceSpec catalog_row(std::string_view id) {
  return testing_support::catalog_test_row(id, &scripted_list);
}

constexpr SourceSpec LIVE = live_row("live");
// With cache_answers false, the job neither reads nor writes the answers cache.
constexpr SourceSpec UNCACHED = live_row("uncached", /*cache_answers=*/false);
// Needs a required key in a slot that the default empty Credentials do not fill.
constexpr SourceSpec KEYED = live_row("keyed", true, KeyNeed::Required, KeySlot::Roboflow);
constexpr SourceSpec CATALOG = catalog_row("catalog");

class SourceJobTest : public ::testing::Test {
 protected:
  // Script and OFFLINE are globals, so each test starts from a fresh script and online mode.
  // TearDown clears OFFLINE again so a test that set it does not leak into later tests.
  void SetUp() override {
    script = Script{};
    OFFLINE.store(false);
  }
  void TearDown() override { OFFLINE.store(false); }

  SourceOutcome ask(const SourceSpec& row, bool refresh = false) { return ask_source(*ctx, options, row, refresh); }

  // Runs `ask` until the UNIX second did not change during the call, so that
  // ages written relative to "now" are read back exactly.
  SourceOutcome ask_within_one_second(const std::function<void(std::uint64_t now_s)>& arrange,
                                      const SourceSpec& row, bool refresh = false) {
    for (int attempt = 0;; ++attempt) {
      const std::uint64_t now_s = unix_now_s();
      arrange(now_s);
      SourceOutcome outcome = ask(row, refresh);
      // Gives up after attempt 5 and returns the last outcome anyway. Before a retry the call
      // count is reset, so only the kept attempt's calls are seen.
      if (unix_now_s() == now_s || attempt == 5) return outcome;
      script.calls = 0;
    }
  }

  fs::path path_of(CacheNamespace ns, std::string_view key) const {
    return *cache_entry_path(dir.path(), ns, key);
  }
  fs::path outage(const SourceSpec& row) const { return path_of(CacheNamespace::Outages, row.id); }
  std::string answer_key(const SourceSpec& row) const {
    // Built from the options' query as given. The first test shows the stored entry matches the
    // key for the lowercased, single-spaced query, so the key builder normalises it.
    return answer_cache_key(row.id, options.query, options.per_source);
  }

  void put_marker(const SourceSpec& row, std::uint64_t stored) {
    testing_support::write_file(outage(row), marker_entry_json(stored));
  }
  void put_answer(const SourceSpec& row, std::uint64_t stored, const std::vector<std::string>& answer) {
    std::vector<Dataset> records;
    for (const auto& t : answer) records.push_back(record(t));
    cache_put(dir.path(), CacheNamespace::Queries, answer_key(row), stored, records);
  }
  std::optional<CachedDatasets> stored_answer(const SourceSpec& row) {
    return cache_read_datasets(dir.path(), CacheNamespace::Queries, answer_key(row), QUERY_TTL_S);
  }

  ScratchDir dir;
  testing_support::FakeNet net = testing_support::make_fake_net();
  std::shared_ptr<Context> ctx = std::make_shared<Context>(Credentials{}, dir.path(), net.agent);
  // The query has capitals and a double space, so tests can tell the verbatim query the entry
  // point gets from the normalised cache key. The per-source count is 7.
  SearchOptions options{"Sea  ICE", {}, 7, false};
};

// A marker 700 s old is past the rest period, so the source is asked. A success deletes the marker
// and stores the answer fresh under the normalised key.
TEST_F(SourceJobTest, AnswerIsStoredUnderTheQueryKeyAndMarkerCleared) {
  put_marker(LIVE, unix_now_s() - 700);  // an old marker: not resting, still on disk
  const SourceOutcome outcome = ask(LIVE);
  EXPECT_EQ(outcome.status, SourceStatus::ok());
  EXPECT_EQ(outcome.spec, &LIVE);
  EXPECT_EQ(titles(outcome.datasets), (std::vector<std::string>{"Sea ice extent", "Ocean heat"}));
  EXPECT_EQ(script.query, "Sea  ICE");  // the entry point gets the query as given
  EXPECT_EQ(script.per_source, 7u);
  EXPECT_FALSE(fs::exists(outage(LIVE)));
  const auto stored = stored_answer(LIVE);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->stale);
  EXPECT_EQ(stored->datasets, outcome.datasets);
  EXPECT_TRUE(fs::exists(path_of(CacheNamespace::Queries, answer_cache_key("live", "sea ice", 7))));
}

// The key check runs before the outage check: even with a fresh marker the status is missing_key,
// and the script is never called.
TEST_F(SourceJobTest, RequiredKeyMissingAsksNothing) {
  put_marker(KEYED, unix_now_s());
  const SourceOutcome outcome = ask(KEYED);
  EXPECT_EQ(outcome.status, SourceStatus::missing_key(KeySlot::Roboflow));
  EXPECT_EQ(status_label(outcome.status), "needs $ROBOFLOW_API_KEY");
  EXPECT_TRUE(outcome.datasets.empty());
  EXPECT_EQ(script.calls, 0);
}

TEST_F(SourceJobTest, RequiredKeyPresentIsAsked) {
  Credentials credentials;
  credentials.keys[slot_index(KeySlot::Roboflow)] =
      SlotKey{BearerCredential{"k"}, EnvSource{key_env_name(KeySlot::Roboflow)}};
  ctx = std::make_shared<Context>(std::move(credentials), dir.path(), net.agent);
  EXPECT_EQ(ask(KEYED).status, SourceStatus::ok());
  EXPECT_EQ(script.calls, 1);
}

// The source rests while its marker is younger than 600 s. At 599 s the status is resting(599)
// with no call, and at 600 s it is asked and the marker cleared.
TEST_F(SourceJobTest, OutageMarkerRestsTheSourceUpTo599Seconds) {
  const SourceOutcome resting = ask_within_one_second([&](std::uint64_t now) { put_marker(LIVE, now - 599); }, LIVE);
  EXPECT_EQ(resting.status, SourceStatus::resting(599));
  EXPECT_EQ(status_label(resting.status), "skipped, outage 599 s ago");
  EXPECT_EQ(script.calls, 0);

  const SourceOutcome asked = ask_within_one_second([&](std::uint64_t now) { put_marker(LIVE, now - 600); }, LIVE);
  EXPECT_EQ(asked.status, SourceStatus::ok());
  EXPECT_EQ(script.calls, 1);
  EXPECT_FALSE(fs::exists(outage(LIVE)));
}

// ask_resting makes a 10 s old marker no obstacle.
TEST_F(SourceJobTest, AskRestingSkipsTheOutageCheck) {
  options.ask_resting = true;
  put_marker(LIVE, unix_now_s() - 10);
  EXPECT_EQ(ask(LIVE).status, SourceStatus::ok());
  EXPECT_EQ(script.calls, 1);
}

// The answers time to live is 21600 s. An answer 21599 s old is served as cached without a call,
// while one 21600 s old is fetched again and overwritten.
TEST_F(SourceJobTest, FreshAnswerStandsInUntilItsTimeToLive) {
  const SourceOutcome cached = ask_within_one_second(
      [&](std::uint64_t now) { put_answer(LIVE, now - 21599, {"Cached one"}); }, LIVE);
  EXPECT_EQ(cached.status, SourceStatus::cached());
  EXPECT_EQ(titles(cached.datasets), std::vector<std::string>{"Cached one"});
  EXPECT_EQ(script.calls, 0);

  const SourceOutcome stale = ask_within_one_second(
      [&](std::uint64_t now) { put_answer(LIVE, now - 21600, {"Cached one"}); }, LIVE);
  EXPECT_EQ(stale.status, SourceStatus::ok());
  EXPECT_EQ(script.calls, 1);
  EXPECT_EQ(titles(stored_answer(LIVE)->datasets), (std::vector<std::string>{"Sea ice extent", "Ocean heat"}));
}

// Refresh is passed through to the adapter context and skips a fresh cached answer. When the
// refreshed request fails, that answer is still returned, as stale_cache with the failure.
TEST_F(SourceJobTest, RefreshBypassesAFreshAnswerButFallsBackToIt) {
  put_answer(LIVE, unix_now_s(), {"Cached one"});
  const SourceOutcome refreshed = ask(LIVE, /*refresh=*/true);
  EXPECT_EQ(refreshed.status, SourceStatus::ok());
  EXPECT_TRUE(script.refresh);
  EXPECT_EQ(titles(stored_answer(LIVE)->datasets), (std::vector<std::string>{"Sea ice extent", "Ocean heat"}));

  put_answer(LIVE, unix_now_s(), {"Cached one"});
  script.error = FetchError::status(503);
  const SourceOutcome failed = ask(LIVE, /*refresh=*/true);
  EXPECT_EQ(failed.status, SourceStatus::stale_cache(FetchError::status(503)));
  EXPECT_EQ(titles(failed.datasets), std::vector<std::string>{"Cached one"});
}

// An answer 90000 s old is past its time to live but is still read back as the fallback when the
// request times out.
TEST_F(SourceJobTest, StaleAnswerIsTheFallbackOfAFailure) {
  put_answer(LIVE, unix_now_s() - 90000, {"Old answer"});
  script.error = FetchError::timeout();
  const SourceOutcome outcome = ask(LIVE);
  EXPECT_EQ(outcome.status, SourceStatus::stale_cache(FetchError::timeout()));
  EXPECT_EQ(status_label(outcome.status), "stale cache (" + FetchError::timeout().fmt() + ")");
  EXPECT_EQ(titles(outcome.datasets), std::vector<std::string>{"Old answer"});
  // The failed request left the old entry alone.
  EXPECT_EQ(titles(stored_answer(LIVE)->datasets), std::vector<std::string>{"Old answer"});
}

TEST_F(SourceJobTest, UncachedSourceNeverReadsOrWritesAnswers) {
  options.ask_resting = true;  // the failure below makes it rest
  put_answer(UNCACHED, unix_now_s(), {"Cached one"});
  script.error = FetchError::timeout();
  EXPECT_EQ(ask(UNCACHED).status, SourceStatus::failed(FetchError::timeout()));
  // Removing the answers directory lets the next successful ask prove nothing is written for an
  // uncached row.
  fs::remove_all(dir / "queries");
  script.error.reset();
  EXPECT_EQ(ask(UNCACHED).status, SourceStatus::ok());
  EXPECT_FALSE(fs::exists(dir / "queries"));
}

// Server statuses from 500 up, timeouts, unreachable hosts, rate limits and blocks count as
// outages, with 499 the first status that does not. Client statuses, stop, unauthorized, refused,
// certificate, connection-limit, shape and offline errors leave no marker.
TEST_F(SourceJobTest, OnlyOutageFailuresLeaveAMarker) {
  struct Case {
    FetchError error;
    bool marker;
  };
  const std::vector<Case> cases = {
      {FetchError::status(503), true},        {FetchError::status(500), true},
      {FetchError::timeout(), true},          {FetchError::unreachable("no route"), true},
      {FetchError::rate_limited(), true},     {FetchError::blocked(), true},
      {FetchError::status(404), false},       {FetchError::status(499), false},
      {FetchError::stopped(), false},         {FetchError::unauthorized(401), false},
      {FetchError::refused(403), false},      {FetchError::certificate("bad"), false},
      {FetchError::connect_limit(10), false}, {FetchError::shape("not JSON"), false},
      {FetchError::offline(), false},
  };
  for (const auto& c : cases) {
    // Each case starts without a marker so an earlier case cannot satisfy the check. UNCACHED
    // keeps the answers cache from supplying a fallback.
    fs::remove_all(dir / "outages");
    script.error = c.error;
    const SourceOutcome outcome = ask(UNCACHED);
    EXPECT_EQ(outcome.status, SourceStatus::failed(c.error)) << c.error.fmt_debug();
    EXPECT_EQ(fs::exists(outage(UNCACHED)), c.marker) << c.error.fmt_debug();
  }
  // The written marker makes the next search skip the source.
  script.error = FetchError::status(503);
  ask(UNCACHED);
  const auto age = cache_marker_age(dir.path(), CacheNamespace::Outages, UNCACHED.id);
  ASSERT_TRUE(age);
  // Allowing an age of 1 s covers the clock second changing between writing and reading the
  // marker.
  EXPECT_LE(*age, 1u);
}

// With the shared stop flag set, the adapter sees it, and a 503 that would otherwise mark an
// outage leaves no marker.
TEST_F(SourceJobTest, NoMarkerOnceTheRunnerStoppedWaiting) {
  ctx->stop.store(true);
  script.error = FetchError::status(503);
  EXPECT_EQ(ask(UNCACHED).status, SourceStatus::failed(FetchError::status(503)));
  EXPECT_TRUE(script.stop_seen);
  EXPECT_FALSE(fs::exists(outage(UNCACHED)));
}

// A registry row served through its protocol family rather than the script. The canned 503 shows
// requests reach the fake transport and end as a failure. ask_resting keeps any leftover marker
// from skipping the request.
TEST_F(SourceJobTest, FamilyRowGoesThroughTheProtocolFamily) {
  const SourceSpec* ckan = find_source("b2find");
  ASSERT_NE(ckan, nullptr);
  net.transport->route("", testing_support::CannedResponse{503, {}, "down"});
  options.ask_resting = true;
  const SourceOutcome outcome = ask(*ckan);
  EXPECT_EQ(outcome.status.kind(), SourceStatus::Kind::Failed);
  EXPECT_FALSE(net.transport->requests().empty());
}

class CatalogJobTest : public SourceJobTest {
 protected:
  // Stores five titles. The query "Sea  ICE" matches only those holding both words, "Sea ice
  // index" and "Arctic sea ice extent", in catalog order.
  void put_catalog(std::uint64_t stored) {
    cache_put(dir.path(), CacheNamespace::Catalogs, CATALOG.id, stored,
              {record("Ice cores"), record("Sea ice index"), record("Price index"),
               record("Arctic sea ice extent"), record("Sea level")});
  }
};

// A fresh stored catalog answers locally, and its success deletes the 700 s marker. Here
// per_source 2 leaves both matches.
TEST_F(CatalogJobTest, FreshCatalogIsSearchedLocally) {
  put_catalog(unix_now_s());
  put_marker(CATALOG, unix_now_s() - 700);
  options.per_source = 2;
  const SourceOutcome outcome = ask(CATALOG);
  EXPECT_EQ(outcome.status, SourceStatus::ok());
  EXPECT_EQ(titles(outcome.datasets), (std::vector<std::string>{"Sea ice index", "Arctic sea ice extent"}));
  EXPECT_FALSE(fs::exists(outage(CATALOG)));
  EXPECT_FALSE(fs::exists(dir / "queries"));  // catalog rows never use the answers cache
}

// A catalog aged exactly CATALOG_TTL_S counts as expired but is still searched. The status reports
// it, and the old marker is kept.
TEST_F(CatalogJobTest, ExpiredCatalogStillAnswersAndKeepsTheMarker) {
  put_catalog(unix_now_s() - CATALOG_TTL_S);
  put_marker(CATALOG, unix_now_s() - 700);
  const SourceOutcome outcome = ask(CATALOG);
  EXPECT_EQ(outcome.status, SourceStatus::expired_catalog());
  EXPECT_EQ(outcome.datasets.size(), 2u);
  EXPECT_TRUE(fs::exists(outage(CATALOG)));
}

// A fresh outage marker stops requests only: a stored catalog, fresh or
// expired, answers without one; only a missing catalog's download waits.
TEST_F(CatalogJobTest, AFreshOutageStopsOnlyTheDownloadOfAMissingCatalog) {
  const struct {
    const char* name;
    std::optional<std::uint64_t> catalog_age_s;
    SourceStatus status;
    std::size_t hits;
  } cases[] = {
      {"fresh catalog", 0, SourceStatus::ok(), 2},
      {"expired catalog", CATALOG_TTL_S, SourceStatus::expired_catalog(), 2},
      {"no catalog", std::nullopt, SourceStatus::resting(10), 0},
  };
  // Clearing the catalogs directory each time gives the no-catalog case a truly missing catalog;
  // the call count is reset so the check covers this case alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "catalogs");
    script.calls = 0;
    const SourceOutcome outcome = ask_within_one_second(
        [&](std::uint64_t now) {
          if (c.catalog_age_s) put_catalog(now - *c.catalog_age_s);
          put_marker(CATALOG, now - 10);
        },
        CATALOG);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.datasets.size(), c.hits);
    EXPECT_EQ(script.calls, 0);
  }
}

// A query with no word characters matches nothing rather than every record.
TEST_F(CatalogJobTest, QueryWithoutWordsFindsNothing) {
  put_catalog(unix_now_s());
  options.query = "?! --";
  const SourceOutcome outcome = ask(CATALOG);
  EXPECT_EQ(outcome.status, SourceStatus::ok());
  EXPECT_TRUE(outcome.datasets.empty());
}

// The download goes through scripted_list. Of the three downloaded titles only one holds both
// words, and the whole download is stored as a fresh catalog.
TEST_F(CatalogJobTest, MissingCatalogIsDownloadedStoredAndSearchedAtOnce) {
  script.answer = {"Ice cores", "Sea ice index", "Sea level"};
  const SourceOutcome outcome = ask(CATALOG);
  EXPECT_EQ(outcome.status, SourceStatus::ok());
  EXPECT_EQ(titles(outcome.datasets), std::vector<std::string>{"Sea ice index"});
  const auto stored = cache_read_datasets(dir.path(), CacheNamespace::Catalogs, CATALOG.id, CATALOG_TTL_S);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->stale);
  EXPECT_EQ(titles(stored->datasets), (std::vector<std::string>{"Ice cores", "Sea ice index", "Sea level"}));
}

// A failed download is reported as the source's failure. It stores no catalog and no failures
// entry, but does write an outage marker.
TEST_F(CatalogJobTest, FailedDownloadIsTheSourcesFailure) {
  script.error = FetchError::status(503);
  const SourceOutcome outcome = ask(CATALOG);
  EXPECT_EQ(outcome.status, SourceStatus::failed(FetchError::status(503)));
  EXPECT_TRUE(outcome.datasets.empty());
  EXPECT_FALSE(fs::exists(path_of(CacheNamespace::Catalogs, CATALOG.id)));
  EXPECT_FALSE(fs::exists(dir / "failures"));
  EXPECT_TRUE(fs::exists(outage(CATALOG)));
}

// Offline, a fresh catalog still answers ok, yet the 700 s marker is not cleared.
TEST_F(CatalogJobTest, OfflineCatalogAnswersButLeavesTheMarker) {
  OFFLINE.store(true);
  put_catalog(unix_now_s());
  put_marker(CATALOG, unix_now_s() - 700);
  EXPECT_EQ(ask(CATALOG).status, SourceStatus::ok());
  EXPECT_TRUE(fs::exists(outage(CATALOG)));
}

// An offline error falls back to the stale answer and, as in the failure table, leaves no outage
// marker.
TEST_F(SourceJobTest, OfflineLiveSourceFallsBackToItsStaleAnswer) {
  OFFLINE.store(true);
  options.ask_resting = true;
  put_answer(LIVE, unix_now_s() - 90000, {"Old answer"});
  script.error = FetchError::offline();
  const SourceOutcome outcome = ask(LIVE);
  EXPECT_EQ(status_label(outcome.status), "stale cache (" + FetchError::offline().fmt() + ")");
  EXPECT_EQ(titles(outcome.datasets), std::vector<std::string>{"Old answer"});
  EXPECT_FALSE(fs::exists(outage(LIVE)));
}

// run_source: the thread body around ask_source.

struct Sent {
  // Everything one run_source call sent on the channel, plus the bar position read right after it.
  std::vector<SourceMessage> messages;
  std::uint64_t bar_position = 0;
};

class RunSourceTest : public SourceJobTest {
 protected:
  // Live status mode on a captured terminal stream gives the five-step bar somewhere to draw.
  // recv_until(now) takes only messages already queued, and a following Disconnected shows
  // run_source released its sender.
  Sent run(const SourceSpec& row, std::size_t index) {
    output_testing::OutputSettingsScope live(StatusMode::Live, false);
    output_testing::OutputCapture capture(StdStream::Stderr, /*terminal=*/true);
    const ProgressBar bar = new_progress_bar(5, "sources");
    auto [sender, receiver] = make_channel<SourceMessage>();
    auto shared_options = std::make_shared<const SearchOptions>(options);
    run_source(SourceJob{std::move(sender), ctx, shared_options, &row, bar, index, false});
    Sent sent;
    sent.bar_position = bar.position();
    while (true) {
      auto received = receiver.recv_until(std::chrono::steady_clock::now());
      if (received.status != RecvStatus::Message) {
        EXPECT_EQ(received.status, RecvStatus::Disconnected);  // the job let go of its sender
        break;
      }
      sent.messages.push_back(std::move(*received.value));
    }
    bar.finish_and_clear();
    return sent;
  }
};

// The single message carries the index passed in, the outcome with its row and a non-zero elapsed
// time, and the bar advances one step.
TEST_F(RunSourceTest, SendsOneIndexedOutcomeAndAdvancesTheBar) {
  const Sent sent = run(LIVE, 3);
  ASSERT_EQ(sent.messages.size(), 1u);
  EXPECT_EQ(sent.messages[0].index, 3u);
  EXPECT_EQ(sent.messages[0].outcome.status, SourceStatus::ok());
  EXPECT_EQ(sent.messages[0].outcome.spec, &LIVE);
  EXPECT_GT(sent.messages[0].outcome.elapsed.count(), 0);
  EXPECT_EQ(sent.bar_position, 1u);
}

// A missing key still sends its outcome but leaves the bar at 0.
TEST_F(RunSourceTest, MissingKeyDoesNotMoveTheBar) {
  const Sent sent = run(KEYED, 0);
  ASSERT_EQ(sent.messages.size(), 1u);
  EXPECT_EQ(sent.messages[0].outcome.status.kind(), SourceStatus::Kind::MissingKey);
  EXPECT_EQ(sent.bar_position, 0u);
}

// A throw from the entry point becomes a shape failure reading "the adapter crashed". The stale
// answer is not offered, no marker is written, and the bar still advances.
TEST_F(RunSourceTest, ThrowingEntryPointIsReportedAsCrashed) {
  put_answer(LIVE, unix_now_s() - 90000, {"Old answer"});
  script.throws = true;
  const Sent sent = run(LIVE, 1);
  ASSERT_EQ(sent.messages.size(), 1u);
  const SourceOutcome& outcome = sent.messages[0].outcome;
  EXPECT_EQ(outcome.status, SourceStatus::failed(FetchError::shape("the adapter crashed")));
  EXPECT_EQ(outcome.spec, &LIVE);
  EXPECT_TRUE(outcome.datasets.empty());
  EXPECT_FALSE(fs::exists(outage(LIVE)));
  EXPECT_EQ(sent.bar_position, 1u);
}

// With the receiver closed before the job runs, run_source still returns normally.
TEST_F(RunSourceTest, SendAfterTheReceiverIsGoneIsDropped) {
  auto [sender, receiver] = make_channel<SourceMessage>();
  receiver.close();
  auto shared_options = std::make_shared<const SearchOptions>(options);
  run_source(SourceJob{std::move(sender), ctx, shared_options, &LIVE, ProgressBar(), 0, false});
  // The answer was still stored: cache work happens before the send.
  EXPECT_TRUE(stored_answer(LIVE));
}

}  // namespace source_job_test
}  // namespace vlk
