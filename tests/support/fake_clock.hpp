// A clock that moves only when told, for code that waits. It moves by each
// recorded `sleep` (the waits of `send`, which return at once) and by
// `advance_to` from a test; a timed wait on it ends once time has been moved
// past its deadline, and a test can see what a waiter waits for before it
// moves time. Safe to use from several threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "lib/clock.hpp"

namespace vlk::testing_support {

class FakeClock final : public Clock {
 public:
  // Records the wait and moves time on by it at once.
  void sleep(std::chrono::milliseconds duration);
  std::vector<std::chrono::milliseconds> waits() const;

  // The fake epoch (the default time point) plus every sleep and advance.
  time_point now() const override;
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& signal, time_point deadline,
                  const std::function<bool()>& ready) const override;

  // Moves time on to `since_epoch` and wakes whoever waits for it.
  void advance_to(std::chrono::nanoseconds since_epoch);
  // Blocks until time has been moved on by `duration`, like a job that takes
  // its time.
  void block_for(std::chrono::milliseconds duration) const;

  // Wait, in real time, until a timed waiter has had `wakes` ready signals
  // in all and waits for time again, or until `sleepers` threads block in
  // `block_for`. The first gives the deadline the waiter waits for, since the
  // epoch; both give nothing when that never happens within a minute.
  std::optional<std::chrono::nanoseconds> await_waiter(std::size_t wakes) const;
  bool await_sleepers(std::size_t sleepers) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::chrono::milliseconds> waits_;
  std::chrono::nanoseconds since_epoch_{0};
  mutable std::optional<time_point> waiting_for_;
  mutable std::size_t wakes_ = 0;
  mutable std::size_t sleepers_ = 0;
};

}  // namespace vlk::testing_support
