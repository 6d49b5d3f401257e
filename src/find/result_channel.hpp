// An unbounded many-senders, one-receiver channel. Both ends share the
// queue by reference count, so either end may outlive the other: a sender on
// a thread nobody waits for any more still holds valid memory.
//
// Sending never blocks; once the receiver is gone it fails and the value is
// dropped on the sender's side. The receiver blocks on a condition variable
// (no polling) until a value arrives, its deadline passes, or every sender is
// gone and the queue is empty (disconnected). A timed wait goes by the
// clock it is given. Values are moved, never shared.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "lib/clock.hpp"

namespace vlk {

namespace channel_detail {

template <typename T>
struct Core {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace channel_detail

template <typename T>
class ChannelSender;
template <typename T>
class ChannelReceiver;
template <typename T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel();

template <typename T>
class ChannelSender {
 public:
  ChannelSender() = default;
  ChannelSender(const ChannelSender& other) : core_(other.core_) { attach(); }
  ChannelSender(ChannelSender&& other) noexcept : core_(std::move(other.core_)) {}
  ChannelSender& operator=(ChannelSender other) noexcept {
    std::swap(core_, other.core_);
    return *this;
  }
  ~ChannelSender() { reset(); }

  // False when the receiver is gone (the value is then dropped) or this
  // sender was reset.
  bool send(T value) const {
    if (!core_) return false;
    {
      std::lock_guard lock(core_->mutex);
      if (!core_->receiver_alive) return false;
      core_->queue.push_back(std::move(value));
    }
    core_->ready.notify_one();
    return true;
  }

  // Lets go of the channel; the last sender to go wakes the receiver.
  void reset() noexcept {
    if (!core_) return;
    bool last = false;
    {
      std::lock_guard lock(core_->mutex);
      last = --core_->senders == 0;
    }
    if (last) core_->ready.notify_one();
    core_.reset();
  }

 private:
  template <typename U>
  friend std::pair<ChannelSender<U>, ChannelReceiver<U>> make_channel();

  explicit ChannelSender(std::shared_ptr<channel_detail::Core<T>> core) : core_(std::move(core)) { attach(); }
  void attach() {
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }

  std::shared_ptr<channel_detail::Core<T>> core_;
};

enum class RecvStatus { Message, TimedOut, Disconnected };

template <typename T>
struct Received {
  RecvStatus status;
  std::optional<T> value;  // set only with Message
};

template <typename T>
class ChannelReceiver {
 public:
  ChannelReceiver(const ChannelReceiver&) = delete;
  ChannelReceiver& operator=(const ChannelReceiver&) = delete;
  ChannelReceiver(ChannelReceiver&&) noexcept = default;
  ChannelReceiver& operator=(ChannelReceiver&&) noexcept = default;
  ~ChannelReceiver() { close(); }

  // Waits until `deadline` on `clock` at most.
  Received<T> recv_until(Clock::time_point deadline, const Clock& clock = real_clock()) {
    std::unique_lock lock(core_->mutex);
    const bool woke = clock.wait_until(lock, core_->ready, deadline, [&] { return ready_locked(); });
    if (!woke) return {RecvStatus::TimedOut, std::nullopt};
    return take_locked();
  }

  // Waits without limit.
  Received<T> recv() {
    std::unique_lock lock(core_->mutex);
    core_->ready.wait(lock, [&] { return ready_locked(); });
    return take_locked();
  }

  // Later sends fail; values still queued are dropped.
  void close() noexcept {
    if (!core_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(core_->mutex);
      core_->receiver_alive = false;
      dropped.swap(core_->queue);
    }
    core_.reset();
  }

 private:
  template <typename U>
  friend std::pair<ChannelSender<U>, ChannelReceiver<U>> make_channel();

  explicit ChannelReceiver(std::shared_ptr<channel_detail::Core<T>> core) : core_(std::move(core)) {}

  bool ready_locked() const { return !core_->queue.empty() || core_->senders == 0; }
  Received<T> take_locked() {
    if (core_->queue.empty()) return {RecvStatus::Disconnected, std::nullopt};
    Received<T> received{RecvStatus::Message, std::move(core_->queue.front())};
    core_->queue.pop_front();
    return received;
  }

  std::shared_ptr<channel_detail::Core<T>> core_;
};

template <typename T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
  auto core = std::make_shared<channel_detail::Core<T>>();
  return {ChannelSender<T>(core), ChannelReceiver<T>(core)};
}

}  // namespace vlk
