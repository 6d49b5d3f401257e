/*
 * Provides the program's Clock over std::chrono::steady_clock. wait_until passes the predicate to
 * the condition variable, so spurious wakeups are re-checked, and real_clock returns one shared
 * static instance.
 */
#include "lib/clock.hpp"

namespace vlk {

namespace {

class SteadyClock final : public Clock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& signal, time_point deadline,
                  const std::function<bool()>& ready) const override {
    return signal.wait_until(lock, deadline, ready);
  }
};

}  // namespace

const Clock& real_clock() {
  static const SteadyClock clock;
  return clock;
}

}  // namespace vlk
