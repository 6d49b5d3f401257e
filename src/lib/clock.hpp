// The time a waiting thread goes by. The program reads the steady clock;
// tests put in a clock they move by hand, so that no test sleeps through a
// real deadline and each can state the exact moment a wait ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vlk {

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual time_point now() const = 0;
  // With `lock` held, waits on `signal` until `ready()` holds or now()
  // reaches `deadline`, and gives ready(). Whoever makes `ready()` true
  // notifies `signal`.
  virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& signal, time_point deadline,
                          const std::function<bool()>& ready) const = 0;
};

// std::chrono::steady_clock, the clock of the program.
const Clock& real_clock();

}  // namespace vlk
