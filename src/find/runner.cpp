#include "find/runner.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include "cache/store.hpp"
#include "find/source_job.hpp"
#include "lib/text.hpp"

namespace vlk {

namespace {

// The grace the last sources get once 90 % of the counted ones answered.
constexpr std::chrono::seconds GRACE_AFTER_THRESHOLD{1};
// Caps the deadline so that an absurd timeout cannot overflow the clock into the past.
constexpr auto LONGEST_WAIT = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::years(100));

struct RowFacts {
  bool catalog_missing = false;
  bool warming = false;  // another process is downloading the missing catalog
  bool present() const { return !catalog_missing; }
};

RowFacts row_facts(const std::filesystem::path& cache_dir, const SourceSpec& row) {
  RowFacts facts;
  facts.catalog_missing = is_catalog_source(row) && !cache_entry_exists(cache_dir, CacheNamespace::Catalogs, row.id);
  facts.warming = facts.catalog_missing && cache_marker_age(cache_dir, CacheNamespace::Warming, row.id).has_value();
  return facts;
}

// What a source thread is handed: its body and its job, owned by the thread.
struct ThreadStart {
  SourceJobBody body;
  SourceJob job;
};

// The body is noexcept by its type, so nothing escapes the thread.
void* source_thread_main(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  start->body(std::move(start->job));
  return nullptr;
}

// Starts a detached thread for the job; false when the system refuses one.
bool start_source_thread(std::unique_ptr<ThreadStart> start) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  bool started = false;
  if (pthread_attr_setstacksize(&attributes, SOURCE_THREAD_STACK_BYTES) == 0 &&
      pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0) {
    pthread_t thread;
    started = pthread_create(&thread, &attributes, source_thread_main, start.get()) == 0;
  }
  pthread_attr_destroy(&attributes);
  if (started) (void)start.release();  // the thread owns it now
  return started;
}

SourceOutcome invented_outcome(const SourceSpec& row, std::chrono::nanoseconds elapsed, SourceStatus status) {
  SourceOutcome outcome;
  outcome.elapsed = elapsed;
  outcome.status = std::move(status);
  outcome.spec = &row;
  return outcome;
}

SourceStatus crashed_status() { return SourceStatus::failed(FetchError::crashed()); }

// The counts of the wait, for the rows that count.
struct Tally {
  std::uint64_t base = 0;
  std::uint64_t answered = 0;
  std::uint64_t failed = 0;

  void add(const SourceStatus& status) {
    switch (status.kind()) {
      case SourceStatus::Kind::MissingKey:
      case SourceStatus::Kind::Resting:
        if (base > 0) --base;
        break;
      case SourceStatus::Kind::Failed:
        ++failed;
        break;
      default:
        if (status.answered()) ++answered;
        break;
    }
  }

  bool threshold_reached() const { return answered >= 1 && answered >= answer_threshold(base, failed); }
};

// What is known of the rows before anything starts, and what the wait has
// gathered since.
struct Search {
  const std::vector<const SourceSpec*>& rows;
  std::vector<RowFacts> facts{};
  std::vector<bool> counted{};
  bool downloads_awaited = false;  // the wait also covers catalogs downloaded inside this search

  std::vector<std::optional<SourceOutcome>> slots{};
  Tally tally{};
  std::size_t pending = 0;
  std::size_t present_pending = 0;

  void file(std::size_t i, SourceOutcome outcome) {
    if (counted[i]) tally.add(outcome.status);
    slots[i] = std::move(outcome);
  }
};

Search plan_search(const std::filesystem::path& cache_dir, const SearchOptions& options, bool has_deadline) {
  Search search{.rows = options.sources};
  const std::size_t row_count = search.rows.size();
  search.facts.reserve(row_count);
  for (const SourceSpec* row : search.rows) search.facts.push_back(row_facts(cache_dir, *row));
  const bool all_catalog_missing = std::all_of(search.facts.begin(), search.facts.end(),
                                               [](const RowFacts& f) { return f.catalog_missing; });
  search.downloads_awaited = !has_deadline || options.ask_resting || all_catalog_missing;
  search.counted.resize(row_count);
  for (std::size_t i = 0; i < row_count; ++i) {
    search.counted[i] = search.facts[i].present() || (search.downloads_awaited && !search.facts[i].warming);
    if (search.counted[i]) ++search.tally.base;
  }
  search.slots.resize(row_count);
  return search;
}

// Starts a thread for every row but the warming ones; a row whose thread
// cannot start is filed as crashed at once.
void start_jobs(Search& search, SourceJobBody body, const SourceSender& sender, const SourceJob& common,
                const Clock& clock, Clock::time_point started_at) {
  for (std::size_t i = 0; i < search.rows.size(); ++i) {
    if (search.facts[i].warming) continue;
    SourceJob job = common;
    job.spec = search.rows[i];
    job.index = i;
    job.results = sender;
    if (!start_source_thread(std::make_unique<ThreadStart>(ThreadStart{body, std::move(job)}))) {
      search.file(i, invented_outcome(*search.rows[i], clock.now() - started_at, crashed_status()));
      continue;
    }
    ++search.pending;
    if (search.facts[i].present()) ++search.present_pending;
  }
}

// Collects reports until every started job has reported or the wait is
// cut; gives whether it was cut. `stop_at` absent waits without limit.
bool wait_for_reports(Search& search, SourceReceiver& receiver, const Clock& clock,
                      std::optional<Clock::time_point> stop_at, bool grace_armed) {
  while (search.pending > 0) {
    if (search.present_pending == 0 && !search.downloads_awaited) return true;
    if (stop_at && clock.now() >= *stop_at) return true;
    Received<SourceMessage> received = stop_at ? receiver.recv_until(*stop_at, clock) : receiver.recv();
    if (received.status == RecvStatus::TimedOut) return true;
    if (received.status == RecvStatus::Disconnected) return false;

    SourceMessage& message = *received.value;
    const std::size_t i = message.index;
    if (i >= search.rows.size() || search.slots[i]) continue;  // not one of ours; each job sends once
    search.file(i, std::move(message.outcome));
    if (grace_armed && search.tally.threshold_reached()) {
      grace_armed = false;
      stop_at = std::min(*stop_at, clock.now() + GRACE_AFTER_THRESHOLD);
    }
    --search.pending;
    if (search.facts[i].present() && search.present_pending > 0) --search.present_pending;
  }
  return false;
}

// The outcome of a row that never reported.
SourceStatus silent_row_status(const RowFacts& facts, bool cut, std::chrono::nanoseconds stopped_after) {
  if (facts.warming || (facts.catalog_missing && cut)) return SourceStatus::downloading();
  if (cut) return SourceStatus::not_waited(stopped_after);
  return crashed_status();
}

std::vector<SourceOutcome> fill_silent_rows(Search& search, bool cut, std::chrono::nanoseconds stopped_after) {
  std::vector<SourceOutcome> outcomes;
  outcomes.reserve(search.rows.size());
  for (std::size_t i = 0; i < search.rows.size(); ++i) {
    if (search.slots[i])
      outcomes.push_back(std::move(*search.slots[i]));
    else
      outcomes.push_back(
          invented_outcome(*search.rows[i], stopped_after, silent_row_status(search.facts[i], cut, stopped_after)));
  }
  return outcomes;
}

}  // namespace

std::uint64_t answer_threshold(std::uint64_t counted, std::uint64_t failed) {
  const std::uint64_t remaining = counted > failed ? counted - failed : 0;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t product = remaining > max / 90 ? max : remaining * 90;
  return product / 100 + (product % 100 != 0 ? 1 : 0);
}

std::vector<SourceOutcome> run_source_jobs(std::shared_ptr<Context> ctx, std::shared_ptr<const SearchOptions> options,
                                       bool refresh, ProgressBar bar, std::optional<std::chrono::seconds> deadline) {
  return run_source_jobs_with(&run_source, real_clock(), std::move(ctx), std::move(options), refresh, std::move(bar),
                          deadline);
}

std::vector<SourceOutcome> run_source_jobs_with(SourceJobBody body, const Clock& clock, std::shared_ptr<Context> ctx,
                                            std::shared_ptr<const SearchOptions> options, bool refresh,
                                            ProgressBar bar, std::optional<std::chrono::seconds> deadline) {
  const auto started_at = clock.now();
  Search search = plan_search(ctx->cache_dir, *options, deadline.has_value());
  std::optional<Clock::time_point> stop_at;
  if (deadline) stop_at = started_at + std::min(*deadline, LONGEST_WAIT);

  auto [sender, receiver] = make_channel<SourceMessage>();
  start_jobs(search, body, sender, SourceJob{{}, ctx, options, nullptr, std::move(bar), 0, refresh}, clock,
             started_at);
  sender.reset();  // the channel disconnects once every job has ended

  const bool cut = wait_for_reports(search, receiver, clock, stop_at, deadline && !options->ask_resting);
  const auto stopped_after = clock.now() - started_at;
  if (cut) ctx->stop.store(true);
  receiver.close();
  return fill_silent_rows(search, cut, stopped_after);
}

}  // namespace vlk
