// The one HTTP client of a run. An `Agent` is a cheap handle (copies share
// one transport) that any number of threads may use at once. It owns the
// transport that performs single exchanges on the wire and the way `send`
// waits between two attempts; both are replaceable so that tests run
// scripted exchanges without a network or real sleeping.
//
// A transport reports a response with its status and headers to a head check
// before it reads the body, so the caller can decide on status and headers
// alone (rate limits) and leave the body unread. It follows redirects itself
// (at most 10) and never hands a redirect it followed to the caller. Its
// failure texts never contain the address, a query value or a header value.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlk {

using TextPairs = std::vector<std::pair<std::string, std::string>>;
using HeaderList = TextPairs;

// One exchange as it goes on the wire: the address with its query string
// already encoded, headers checked and in order.
struct WireRequest {
  bool post = false;
  std::string url;
  HeaderList headers;
  std::optional<std::string> body;  // POST payload; absent for GET
  std::chrono::milliseconds timeout{0};
  // Redirects to another scheme, host or port are not followed: the
  // redirect answer itself comes back instead.
  bool same_origin_redirects_only = false;
};

// Bodies beyond this many bytes (counted as received and as decoded) end
// the exchange with a client error.
inline constexpr std::size_t MAX_BODY_BYTES = std::size_t{64} * 1024 * 1024;

struct ResponseHead {
  std::uint16_t status = 0;
  HeaderList headers;  // in arrival order, names as sent

  // The first value of a header, the name compared without regard to case.
  const std::string* find(std::string_view name) const;
};

struct Response {
  ResponseHead head;
  std::string body;  // bytes as decoded; empty when the head check declined it
};

enum class ClientErrorKind : std::uint8_t {
  Timeout,         // the exchange's own time limit, or any time-out after connecting
  ConnectTimeout,  // the agent's connect limit ended the connect phase
  Certificate,     // the peer's certificate failed verification or the roots cannot be loaded
  Other,
};

struct ClientError {
  ClientErrorKind kind = ClientErrorKind::Other;
  std::string message;  // never holds the address or a header value
};

// Returns whether the body should be read; false ends the exchange after the head.
using HeadCheck = std::function<bool(const ResponseHead&)>;

class Transport {
 public:
  virtual ~Transport() = default;
  virtual std::expected<Response, ClientError> perform(const WireRequest& request, const HeadCheck& head_check) = 0;
};

using Sleeper = std::function<void(std::chrono::milliseconds)>;

// Blocks the calling thread for the whole duration, resuming after signals.
void sleep_whole(std::chrono::milliseconds duration);

class Agent {
 public:
  explicit Agent(std::shared_ptr<Transport> transport, Sleeper sleeper = sleep_whole)
      : shared_(std::make_shared<Shared>(Shared{std::move(transport), std::move(sleeper)})) {}

  Transport& transport() const { return *shared_->transport; }
  void wait(std::chrono::milliseconds duration) const { shared_->sleeper(duration); }

 private:
  struct Shared {
    std::shared_ptr<Transport> transport;
    Sleeper sleeper;
  };
  std::shared_ptr<const Shared> shared_;
};

// The real client: libcurl with the run's user agent, connect limit, proxy
// and certificate roots, read from the settings and environment once, now.
Agent build_agent();

}  // namespace vlk
