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

using Clock = std::chrono::steady_clock;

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

void* source_thread_main(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  try {
    start->body(std::move(start->job));
  } catch (...) {
    // An exception must not end the process; the silent row is filed as
    // crashed or not waited for.
  }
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
};

}  // namespace

std::uint64_t answer_threshold(std::uint64_t counted, std::uint64_t failed) {
  const std::uint64_t remaining = counted > failed ? counted - failed : 0;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t product = remaining > max / 90 ? max : remaining * 90;
  return product / 100 + (product % 100 != 0 ? 1 : 0);
}

std::vector<SourceOutcome> run_sources(std::shared_ptr<Context> ctx, std::shared_ptr<const SearchOptions> options,
                                       bool refresh, ProgressBar bar, std::optional<std::chrono::seconds> deadline) {
  return run_sources_with(&run_source, std::move(ctx), std::move(options), refresh, std::move(bar), deadline);
}

std::vector<SourceOutcome> run_sources_with(SourceJobBody body, std::shared_ptr<Context> ctx,
                                            std::shared_ptr<const SearchOptions> options, bool refresh,
                                            ProgressBar bar, std::optional<std::chrono::seconds> deadline) {
  const auto start = Clock::now();
  const auto& rows = options->sources;
  const std::size_t row_count = rows.size();

  std::vector<RowFacts> facts;
  facts.reserve(row_count);
  for (const SourceSpec* row : rows) facts.push_back(row_facts(ctx->cache_dir, *row));

  const bool all_catalog_missing =
      std::all_of(facts.begin(), facts.end(), [](const RowFacts& f) { return f.catalog_missing; });
  // Whether the wait also covers catalogs being downloaded inside this search.
  const bool downloads_awaited = !deadline || options->ask_resting || all_catalog_missing;
  std::vector<bool> counted(row_count);
  Tally tally;
  for (std::size_t i = 0; i < row_count; ++i) {
    counted[i] = facts[i].present() || (downloads_awaited && !facts[i].warming);
    if (counted[i]) ++tally.base;
  }
  bool armed = deadline.has_value() && !options->ask_resting;
  std::optional<Clock::time_point> stop_at;
  // Capped so that an absurd timeout cannot overflow the clock into the past.
  constexpr auto longest_wait = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::years(100));
  if (deadline) stop_at = start + std::min(*deadline, longest_wait);

  std::vector<std::optional<SourceOutcome>> slots(row_count);
  std::size_t pending = 0;
  std::size_t present_pending = 0;
  auto [sender, receiver] = make_channel<SourceMessage>();
  for (std::size_t i = 0; i < row_count; ++i) {
    if (facts[i].warming) continue;
    SourceJob job{sender, ctx, options, rows[i], bar, i, refresh};
    if (!start_source_thread(std::make_unique<ThreadStart>(ThreadStart{body, std::move(job)}))) {
      // Without a thread the source cannot be asked; count it as crashed.
      slots[i] = invented_outcome(*rows[i], Clock::now() - start, crashed_status());
      if (counted[i]) tally.add(slots[i]->status);
      continue;
    }
    ++pending;
    if (facts[i].present()) ++present_pending;
  }
  sender.reset();  // the channel disconnects once every job has ended

  bool cut = false;
  while (true) {
    if (pending == 0) break;
    if (present_pending == 0 && !downloads_awaited) {
      cut = true;
      break;
    }
    if (stop_at && Clock::now() >= *stop_at) {
      cut = true;
      break;
    }
    Received<SourceMessage> received = stop_at ? receiver.recv_until(*stop_at) : receiver.recv();
    if (received.status == RecvStatus::TimedOut) {
      cut = true;
      break;
    }
    if (received.status == RecvStatus::Disconnected) break;

    SourceMessage& message = *received.value;
    const std::size_t i = message.index;
    if (i >= row_count || slots[i]) continue;  // not one of ours; each job sends once
    if (counted[i]) tally.add(message.outcome.status);
    if (armed && tally.answered >= 1 && tally.answered >= answer_threshold(tally.base, tally.failed)) {
      armed = false;
      const auto grace_end = Clock::now() + std::chrono::seconds(1);
      stop_at = std::min(*stop_at, grace_end);
    }
    slots[i] = std::move(message.outcome);
    --pending;
    if (facts[i].present() && present_pending > 0) --present_pending;
  }

  const auto stopped_after = Clock::now() - start;
  if (cut) ctx->stop.store(true);

  std::vector<SourceOutcome> outcomes;
  outcomes.reserve(row_count);
  for (std::size_t i = 0; i < row_count; ++i) {
    if (slots[i]) {
      outcomes.push_back(std::move(*slots[i]));
      continue;
    }
    const SourceSpec& row = *rows[i];
    if (facts[i].warming || (facts[i].catalog_missing && cut))
      outcomes.push_back(invented_outcome(row, stopped_after, SourceStatus::downloading()));
    else if (cut)
      outcomes.push_back(invented_outcome(row, stopped_after, SourceStatus::not_waited(stopped_after)));
    else
      outcomes.push_back(invented_outcome(row, stopped_after, crashed_status()));
  }
  receiver.close();
  return outcomes;
}

}  // namespace vlk
