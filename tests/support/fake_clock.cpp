#include "support/fake_clock.hpp"

namespace vlk::testing_support {

namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine many times slower; a waiter that never
// shows up fails its test instead of hanging it.
constexpr auto AWAIT_LIMIT = 60s;
// The caller's signal is notified under the caller's mutex, which the clock
// does not hold, so a move of time could slip past a notify; a timed wait
// looks at the time this often instead.
constexpr auto TIME_LOOK_INTERVAL = 1ms;

}  // namespace

void FakeClock::sleep(std::chrono::milliseconds duration) {
  {
    std::lock_guard lock(mutex_);
    waits_.push_back(duration);
    since_epoch_ += duration;
  }
  changed_.notify_all();
}

std::vector<std::chrono::milliseconds> FakeClock::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

Clock::time_point FakeClock::now() const {
  std::lock_guard lock(mutex_);
  return time_point{} + std::chrono::duration_cast<time_point::duration>(since_epoch_);
}

bool FakeClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& signal, time_point deadline,
                           const std::function<bool()>& ready) const {
  for (;;) {
    const bool is_ready = ready();
    const bool timed_out = !is_ready && now() >= deadline;
    {
      std::lock_guard own(mutex_);
      if (is_ready) ++wakes_;
      waiting_for_ = is_ready || timed_out ? std::nullopt : std::optional(deadline);
    }
    changed_.notify_all();
    if (is_ready || timed_out) return is_ready;
    signal.wait_for(lock, TIME_LOOK_INTERVAL);
  }
}

void FakeClock::advance_to(std::chrono::nanoseconds since_epoch) {
  {
    std::lock_guard lock(mutex_);
    since_epoch_ = since_epoch;
  }
  changed_.notify_all();
}

void FakeClock::block_for(std::chrono::milliseconds duration) const {
  std::unique_lock lock(mutex_);
  const auto until = since_epoch_ + duration;
  ++sleepers_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return since_epoch_ >= until; });
  --sleepers_;
}

std::optional<std::chrono::nanoseconds> FakeClock::await_waiter(std::size_t wakes) const {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, AWAIT_LIMIT, [&] { return waiting_for_ && wakes_ == wakes; })) return std::nullopt;
  return *waiting_for_ - time_point{};
}

bool FakeClock::await_sleepers(std::size_t sleepers) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, AWAIT_LIMIT, [&] { return sleepers_ >= sleepers; });
}

}  // namespace vlk::testing_support
