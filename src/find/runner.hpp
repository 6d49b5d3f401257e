// Asks every chosen source of one search at once and collects what they
// answer. One detached thread per source runs `run_source`; the calling
// thread waits on the result channel until every started source has
// reported, or until it decides to stop waiting: at the deadline, one second
// after 90 % of the counted sources have answered (once, and only with a
// deadline and without `ask_resting`), or when only inline catalog downloads
// are left and nobody waits for them.
//
// The result holds exactly one outcome per row of `options->sources`, in
// that order. A row that never reported gets an invented outcome:
// "downloading its catalog" for a catalog row without its catalog (also one
// whose download another process is running; such a row is never started),
// "not waited for after {} s" for any other row the runner stopped waiting
// for, and Failed "the adapter crashed" for a source whose thread ended or
// could not start without reporting. It never fails as a whole.
//
// When it stops before every started source has reported it sets
// `ctx->stop`. Nothing is ever joined: threads that are still running keep
// the context, the options, the bar and their end of the channel alive by
// shared ownership, and their late answers are dropped. The process may
// exit while they run. Deadlines are read on the clock given, the steady
// clock in the program.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "find/outcome.hpp"
#include "find/source_job.hpp"
#include "lib/clock.hpp"
#include "net/context.hpp"
#include "output/progress.hpp"

namespace vlk {

// The stack of every source thread.
inline constexpr std::size_t SOURCE_THREAD_STACK_BYTES = 2 * 1024 * 1024;

// `deadline` counts from the call; absent waits for every started source.
// `refresh` makes every job ask again instead of using a fresh cached answer.
std::vector<SourceOutcome> run_source_jobs(std::shared_ptr<Context> ctx, std::shared_ptr<const SearchOptions> options,
                                       bool refresh, ProgressBar bar, std::optional<std::chrono::seconds> deadline);

// The same with another body for the source threads (run_source in the
// program) and another clock; tests use them to slow a job down, end it
// without a report, or move time by hand.
using SourceJobBody = void (*)(SourceJob job) noexcept;
std::vector<SourceOutcome> run_source_jobs_with(SourceJobBody body, const Clock& clock, std::shared_ptr<Context> ctx,
                                            std::shared_ptr<const SearchOptions> options, bool refresh,
                                            ProgressBar bar, std::optional<std::chrono::seconds> deadline);

// How many counted sources must have answered before the rest get one last
// second: ⌈(counted − failed) × 90 / 100⌉, counted − failed not below 0, the
// product saturating.
std::uint64_t answer_threshold(std::uint64_t counted, std::uint64_t failed);

}  // namespace vlk
