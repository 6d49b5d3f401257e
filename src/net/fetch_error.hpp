// Why one source's request failed. A plain value: copied into source
// statuses, failure records and messages. Payload texts never hold control
// characters; every producer sanitises them.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace vlk {

class FetchError {
 public:
  enum class Kind : std::uint16_t {
    Unreachable = 0,
    Certificate = 1,
    Timeout = 2,
    Stopped = 3,
    ConnectLimit = 4,
    RateLimited = 5,
    Unauthorized = 6,
    Refused = 7,
    Status = 8,
    Blocked = 9,
    Shape = 10,
    Offline = 11,
  };

  static FetchError unreachable(std::string text) { return {Kind::Unreachable, std::move(text), 0}; }
  static FetchError certificate(std::string text) { return {Kind::Certificate, std::move(text), 0}; }
  static FetchError timeout() { return {Kind::Timeout, {}, 0}; }
  static FetchError stopped() { return {Kind::Stopped, {}, 0}; }
  static FetchError connect_limit(std::uint64_t seconds) { return {Kind::ConnectLimit, {}, seconds}; }
  static FetchError rate_limited() { return {Kind::RateLimited, {}, 0}; }
  static FetchError unauthorized(std::uint16_t status) { return {Kind::Unauthorized, {}, status}; }
  static FetchError refused(std::uint16_t status) { return {Kind::Refused, {}, status}; }
  static FetchError status(std::uint16_t status) { return {Kind::Status, {}, status}; }
  static FetchError blocked() { return {Kind::Blocked, {}, 0}; }
  static FetchError shape(std::string text) { return {Kind::Shape, std::move(text), 0}; }
  static FetchError offline() { return {Kind::Offline, {}, 0}; }
  // A fault inside a source's own code: an exception that reached the
  // guard of its thread, or a thread that ended without an answer.
  static FetchError crashed() { return {Kind::Shape, "the adapter crashed", 0}; }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }  // Unreachable, Certificate, Shape
  std::uint64_t number() const { return number_; }   // seconds or HTTP status

  std::string fmt() const;        // the one-line display text
  std::string fmt_debug() const;  // variant name with its payload

  bool operator==(const FetchError&) const = default;

 private:
  FetchError(Kind kind, std::string text, std::uint64_t number)
      : kind_(kind), text_(std::move(text)), number_(number) {}

  Kind kind_;
  std::string text_;
  std::uint64_t number_;
};

// The one guard at a thread's boundary, where an escaping exception would
// end the whole process: runs `body` and gives what `crash()` makes of any
// exception instead. `crash` must not throw.
template <class Body, class Crash>
auto guard_crash(Body&& body, Crash&& crash) noexcept -> std::invoke_result_t<Body> {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return std::forward<Crash>(crash)();
  }
}

}  // namespace vlk
