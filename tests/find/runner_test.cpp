#include "find/runner.hpp"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cache/store.hpp"
#include "support/fake_transport.hpp"
#include "support/scratch_dir.hpp"
#include "support/search_fixture.hpp"

namespace vlk {

namespace runner_test {

using namespace std::chrono_literals;
using testing_support::FakeClock;
using testing_support::ScratchDir;

// Entry points. Source threads may outlive a test, so they touch nothing
// but their arguments and constant data.
DatasetsOrError answer_now(const AdapterCtx&, std::string_view, std::uint64_t) {
  return std::vector<Dataset>{Dataset::new_("Sea ice", "https://example.org/sea-ice")};
}
DatasetsOrError fail_503(const AdapterCtx&, std::string_view, std::uint64_t) {
  return std::unexpected(FetchError::status(503));
}
DatasetsOrError bad_shape(const AdapterCtx&, std::string_view, std::uint64_t) {
  return std::unexpected(FetchError::shape("not JSON"));
}
DatasetsOrError throws(const AdapterCtx&, std::string_view, std::uint64_t) { throw std::logic_error("bug"); }
[[noreturn]] DatasetsOrError hangs(const AdapterCtx&, std::string_view, std::uint64_t) {
  for (;;) std::this_thread::sleep_for(1h);
}

std::atomic<std::size_t> probed_stack_bytes{0};
DatasetsOrError probe_stack(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    probed_stack_bytes.store(size);
    pthread_attr_destroy(&attributes);
  }
  return answer_now(ctx, query, per_source);
}

// A failure that leaves no outage marker behind.
DatasetsOrError list_nothing(const AdapterCtx&) { return std::unexpected(FetchError::shape("no catalog here")); }

// Answers are never cached here, so a late thread writes nothing to disk.
constexpr SourceSpec live(std::string_view id, SearchFn fn, KeyNeed need = KeyNeed::None) {
  return testing_support::live_test_row(id, fn, /*cache_answers=*/false, need, KeySlot::Fred);
}
constexpr SourceSpec catalog(std::string_view id) { return testing_support::catalog_test_row(id, &list_nothing); }

constexpr SourceSpec ANSWERS = live("answers", &answer_now);
constexpr SourceSpec FAILS = live("fails", &fail_503);
constexpr SourceSpec BAD_SHAPE = live("bad-shape", &bad_shape);
constexpr SourceSpec THROWS = live("throws", &throws);
constexpr SourceSpec HANGS = live("hangs", &hangs);
constexpr SourceSpec SLOW = live("slow", &answer_now);
constexpr SourceSpec NO_KEY = live("no-key", &answer_now, KeyNeed::Required);
constexpr SourceSpec STACK_PROBE = live("stack-probe", &probe_stack);
constexpr SourceSpec CATALOG_A = catalog("catalog-a");
constexpr SourceSpec CATALOG_B = catalog("catalog-b");

// Thread bodies standing in for run_source. They take their time on the
// test's fake clock, through the agent's wait.

// A catalog download that takes 2 s; every other job runs as usual.
void slow_catalog_download(SourceJob job) noexcept {
  if (is_catalog_source(*job.spec)) job.context->agent.wait(2s);
  run_source(std::move(job));
}

// "slow" answers after half a second; every other job runs as usual.
void slow_answers_late(SourceJob job) noexcept {
  if (job.spec == &SLOW) job.context->agent.wait(500ms);
  run_source(std::move(job));
}

// The job of "throws" dies without a word; the others run as usual.
void silent_death(SourceJob job) noexcept {
  if (job.spec == &THROWS) return;
  run_source(std::move(job));
}

// Catalog jobs end without a word, like a download that hangs.
void silent_catalogs(SourceJob job) noexcept {
  if (is_catalog_source(*job.spec)) return;
  run_source(std::move(job));
}

class RunnerTest : public ::testing::Test {
 protected:
  using Rows = std::vector<const SourceSpec*>;

  // Runs the search on this thread, for searches that end without time moving.
  std::vector<SourceOutcome> run(Rows rows, std::optional<std::chrono::seconds> deadline,
                                 SourceJobBody body = &run_source) {
    return run_source_jobs_with(body, *clock, ctx, options_for(std::move(rows)), false, ProgressBar(), deadline);
  }

  // Starts the search on a thread of its own, so that the test can move time.
  std::future<std::vector<SourceOutcome>> start(Rows rows, std::optional<std::chrono::seconds> deadline,
                                                SourceJobBody body = &run_source) {
    return std::async(std::launch::async, [this, options = options_for(std::move(rows)), deadline, body] {
      return run_source_jobs_with(body, *clock, ctx, options, false, ProgressBar(), deadline);
    });
  }

  std::shared_ptr<const SearchOptions> options_for(Rows rows) const {
    auto options = std::make_shared<SearchOptions>();
    options->query = "sea ice";
    options->sources = std::move(rows);
    options->per_source = 10;
    options->ask_resting = ask_resting;
    return options;
  }

  void put_catalog(const SourceSpec& row) {
    cache_put(dir.path(), CacheNamespace::Catalogs, row.id, unix_now_s(),
              {Dataset::new_("Sea ice index", "https://example.org/sii")});
  }

  // A fresh clock at zero and a context whose agent waits on it.
  void reset() {
    clock = std::make_shared<FakeClock>();
    const Agent agent(net.transport, [clock = clock](std::chrono::milliseconds duration) { clock->block_for(duration); });
    ctx = std::make_shared<Context>(Credentials{}, dir.path(), agent);
  }

  void SetUp() override { reset(); }

  ScratchDir dir;
  testing_support::FakeNet net = testing_support::make_fake_net();
  std::shared_ptr<FakeClock> clock;
  std::shared_ptr<Context> ctx;
  bool ask_resting = false;
};

std::vector<SourceStatus::Kind> kinds(const std::vector<SourceOutcome>& outcomes) {
  std::vector<SourceStatus::Kind> out;
  for (const auto& o : outcomes) out.push_back(o.status.kind());
  return out;
}

TEST(AnswerThreshold, NinetyPercentRoundedUp) {
  EXPECT_EQ(answer_threshold(10, 0), 9u);
  EXPECT_EQ(answer_threshold(10, 3), 7u);
  EXPECT_EQ(answer_threshold(39, 2), 34u);
  EXPECT_EQ(answer_threshold(1, 0), 1u);
  EXPECT_EQ(answer_threshold(0, 0), 0u);
  EXPECT_EQ(answer_threshold(3, 5), 0u);
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(answer_threshold(max, 0), max / 100 + 1);
}

TEST_F(RunnerTest, OneOutcomePerRowInSelectionOrder) {
  const auto outcomes = run({&FAILS, &ANSWERS, &NO_KEY, &BAD_SHAPE, &THROWS, &ANSWERS}, std::nullopt);
  using K = SourceStatus::Kind;
  EXPECT_EQ(kinds(outcomes), (std::vector<K>{K::Failed, K::Ok, K::MissingKey, K::Failed, K::Failed, K::Ok}));
  EXPECT_EQ(outcomes[0].spec, &FAILS);
  EXPECT_EQ(outcomes[2].spec, &NO_KEY);
  EXPECT_EQ(outcomes[5].spec, &ANSWERS);
  EXPECT_EQ(outcomes[1].datasets.size(), 1u);
  EXPECT_EQ(outcomes[3].status, SourceStatus::failed(FetchError::shape("not JSON")));
  EXPECT_EQ(outcomes[4].status, SourceStatus::failed(FetchError::shape("the adapter crashed")));
  EXPECT_FALSE(ctx->stop.load());
}

TEST_F(RunnerTest, NoRowsReturnsAtOnce) {
  EXPECT_TRUE(run({}, 20s).empty());
  EXPECT_FALSE(ctx->stop.load());
}

TEST_F(RunnerTest, HugeDeadlineStillWaits) {
  const auto outcomes = run({&ANSWERS}, std::chrono::seconds(std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(outcomes[0].status, SourceStatus::ok());
  EXPECT_FALSE(ctx->stop.load());
}

TEST_F(RunnerTest, SourceThreadsHaveTwoMebibyteStacks) {
  run({&STACK_PROBE}, std::nullopt);
  EXPECT_EQ(probed_stack_bytes.load(), SOURCE_THREAD_STACK_BYTES);
}

TEST_F(RunnerTest, NeverReturningSourceIsCutAtTheDeadline) {
  auto running = start({&HANGS, &THROWS, &BAD_SHAPE, &ANSWERS}, 1s);
  // The three others reported; the wait now ends at the deadline itself.
  EXPECT_EQ(clock->await_waiter(3), 1s);
  clock->advance_to(1s);
  const auto outcomes = running.get();
  EXPECT_EQ(outcomes[0].status.kind(), SourceStatus::Kind::NotWaited);
  EXPECT_EQ(status_label(outcomes[0].status), "not waited for after 1 s");
  EXPECT_EQ(outcomes[0].elapsed, 1s);
  EXPECT_EQ(outcomes[0].spec, &HANGS);
  EXPECT_TRUE(outcomes[0].datasets.empty());
  // The faulty neighbours cost nobody else their answer.
  EXPECT_EQ(outcomes[1].status, SourceStatus::failed(FetchError::shape("the adapter crashed")));
  EXPECT_EQ(outcomes[2].status, SourceStatus::failed(FetchError::shape("not JSON")));
  EXPECT_EQ(outcomes[3].status, SourceStatus::ok());
  EXPECT_EQ(outcomes[3].datasets.size(), 1u);
  EXPECT_TRUE(ctx->stop.load());
}

TEST_F(RunnerTest, NinetyPercentAnsweredLeavesTheRestOneSecond) {
  std::vector<const SourceSpec*> rows(9, &ANSWERS);
  rows.push_back(&HANGS);
  auto running = start(rows, 20s);
  EXPECT_EQ(clock->await_waiter(9), 1s);  // far from the 20 s deadline
  clock->advance_to(1s);
  const auto outcomes = running.get();
  EXPECT_EQ(status_label(outcomes[9].status), "not waited for after 1 s");
  EXPECT_EQ(outcomes[9].elapsed, 1s);
  EXPECT_TRUE(ctx->stop.load());
}

TEST_F(RunnerTest, TheGraceSecondStartsAtTheNinetyPercentAndNeverPassesTheDeadline) {
  // Eight answer at once, "slow" at 0.5 s, which makes nine of ten.
  struct Case {
    std::chrono::seconds deadline;
    std::chrono::milliseconds wait_ends;
  };
  for (const Case c : {Case{20s, 1500ms}, Case{1s, 1000ms}}) {
    reset();
    std::vector<const SourceSpec*> rows(8, &ANSWERS);
    rows.push_back(&SLOW);
    rows.push_back(&HANGS);
    auto running = start(rows, c.deadline, &slow_answers_late);
    EXPECT_EQ(clock->await_waiter(8), c.deadline);  // eight of ten are not enough
    ASSERT_TRUE(clock->await_sleepers(1));
    clock->advance_to(500ms);
    EXPECT_EQ(clock->await_waiter(9), c.wait_ends) << c.deadline.count();
    clock->advance_to(c.wait_ends);
    const auto outcomes = running.get();
    EXPECT_EQ(outcomes[8].status, SourceStatus::ok());
    EXPECT_EQ(outcomes[9].status.kind(), SourceStatus::Kind::NotWaited);
    EXPECT_EQ(outcomes[9].elapsed, c.wait_ends);
  }
}

TEST_F(RunnerTest, BelowNinetyPercentWaitsForTheDeadline) {
  std::vector<const SourceSpec*> rows(8, &ANSWERS);
  rows.push_back(&HANGS);
  rows.push_back(&HANGS);
  auto running = start(rows, 2s);
  EXPECT_EQ(clock->await_waiter(8), 2s);
  clock->advance_to(2s);
  const auto outcomes = running.get();
  EXPECT_EQ(status_label(outcomes[8].status), "not waited for after 2 s");
  EXPECT_EQ(status_label(outcomes[9].status), "not waited for after 2 s");
}

TEST_F(RunnerTest, MissingKeysAreNotCountedForTheNinetyPercent) {
  // 12 rows, 2 without their key: 9 of the 10 counted answer, which is enough.
  std::vector<const SourceSpec*> rows{&NO_KEY, &NO_KEY};
  rows.insert(rows.end(), 9, &ANSWERS);
  rows.push_back(&HANGS);
  auto running = start(rows, 6s);
  EXPECT_EQ(clock->await_waiter(11), 1s);
  clock->advance_to(1s);
  const auto outcomes = running.get();
  EXPECT_EQ(outcomes[0].status.kind(), SourceStatus::Kind::MissingKey);
  EXPECT_EQ(outcomes[11].status.kind(), SourceStatus::Kind::NotWaited);
}

TEST_F(RunnerTest, AskRestingTurnsTheNinetyPercentRuleOff) {
  ask_resting = true;
  std::vector<const SourceSpec*> rows(9, &ANSWERS);
  rows.push_back(&HANGS);
  auto running = start(rows, 2s);
  EXPECT_EQ(clock->await_waiter(9), 2s);
  clock->advance_to(2s);
  EXPECT_EQ(status_label(running.get()[9].status), "not waited for after 2 s");
}

TEST_F(RunnerTest, JobThatEndsWithoutReportingIsCrashed) {
  // The channel disconnects, so nobody waits for the deadline: time never moves.
  const auto outcomes = run({&ANSWERS, &THROWS, &FAILS}, 20s, &silent_death);
  EXPECT_EQ(outcomes[0].status, SourceStatus::ok());
  EXPECT_EQ(outcomes[1].status, SourceStatus::failed(FetchError::shape("the adapter crashed")));
  EXPECT_EQ(outcomes[1].spec, &THROWS);
  EXPECT_EQ(outcomes[2].status, SourceStatus::failed(FetchError::status(503)));
  EXPECT_FALSE(ctx->stop.load());
}

TEST_F(RunnerTest, WarmingCatalogsAreNotStarted) {
  ASSERT_TRUE(mark_warming(dir.path(), CATALOG_A.id));
  ASSERT_TRUE(mark_warming(dir.path(), CATALOG_B.id));
  const auto outcomes = run({&CATALOG_A, &CATALOG_B}, 20s, &silent_death);
  for (const auto& outcome : outcomes) EXPECT_EQ(status_label(outcome.status), "downloading its catalog");
  EXPECT_FALSE(ctx->stop.load());
}

TEST_F(RunnerTest, OldWarmingMarkerDoesNotHoldTheCatalogBack) {
  testing_support::write_file(*cache_entry_path(dir.path(), CacheNamespace::Warming, CATALOG_A.id),
                              marker_entry_json(unix_now_s() - 600));
  const auto outcomes = run({&CATALOG_A}, 20s);
  // Started, so its (failing) download reports.
  EXPECT_EQ(outcomes[0].status.kind(), SourceStatus::Kind::Failed);
}

TEST_F(RunnerTest, MissingCatalogDownloadIsNotWaitedForOnceOthersReported) {
  // Time never moves, so the download never ends.
  const auto outcomes = run({&ANSWERS, &CATALOG_A}, 20s, &slow_catalog_download);
  EXPECT_EQ(outcomes[0].status, SourceStatus::ok());
  EXPECT_EQ(status_label(outcomes[1].status), "downloading its catalog");
  EXPECT_TRUE(ctx->stop.load());
}

TEST_F(RunnerTest, PresentCatalogIsWaitedForLikeALiveSource) {
  put_catalog(CATALOG_A);
  auto running = start({&ANSWERS, &CATALOG_A}, 20s, &slow_catalog_download);
  EXPECT_EQ(clock->await_waiter(1), 20s);
  ASSERT_TRUE(clock->await_sleepers(1));
  clock->advance_to(2s);
  const auto outcomes = running.get();
  EXPECT_EQ(outcomes[1].status, SourceStatus::ok());
  EXPECT_EQ(outcomes[1].datasets.size(), 1u);
  EXPECT_FALSE(ctx->stop.load());
}

TEST_F(RunnerTest, DownloadsAreAwaitedWithAskRestingOrWithoutDeadline) {
  for (const bool with_deadline : {true, false}) {
    reset();
    ask_resting = with_deadline;
    const auto deadline = with_deadline ? std::optional(20s) : std::nullopt;
    auto running = start({&ANSWERS, &CATALOG_A}, deadline, &slow_catalog_download);
    ASSERT_TRUE(clock->await_sleepers(1));
    clock->advance_to(2s);
    const auto outcomes = running.get();
    // The download ran to its end (and failed: there is nothing to fetch here).
    EXPECT_EQ(outcomes[1].status.kind(), SourceStatus::Kind::Failed);
    EXPECT_FALSE(ctx->stop.load());
  }
}

TEST_F(RunnerTest, OnlyMissingCatalogsAreAwaited) {
  auto running = start({&CATALOG_A, &CATALOG_B}, 20s, &slow_catalog_download);
  ASSERT_TRUE(clock->await_sleepers(2));
  clock->advance_to(2s);
  EXPECT_EQ(kinds(running.get()), (std::vector{SourceStatus::Kind::Failed, SourceStatus::Kind::Failed}));
  EXPECT_FALSE(ctx->stop.load());
}

TEST_F(RunnerTest, MissingCatalogStillDownloadingAtTheDeadline) {
  ask_resting = true;  // downloads awaited, so only the deadline ends the wait
  // The hanging job keeps the channel open, so the deadline decides.
  auto running = start({&HANGS, &CATALOG_A}, 1s, &silent_catalogs);
  EXPECT_EQ(clock->await_waiter(0), 1s);
  clock->advance_to(1s);
  const auto outcomes = running.get();
  EXPECT_EQ(outcomes[0].status.kind(), SourceStatus::Kind::NotWaited);
  EXPECT_EQ(status_label(outcomes[1].status), "downloading its catalog");
  EXPECT_TRUE(ctx->stop.load());
}

}  // namespace runner_test
}  // namespace vlk
