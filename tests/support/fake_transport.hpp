// A scripted stand-in for the HTTP transport. Answers are queued in order
// (a canned response or a client error); requests whose address starts with
// a routed prefix get that route's answer every time instead. Every request
// is recorded as it would go on the wire, and every wait of `send` is
// recorded on a fake clock instead of sleeping. Safe to use from several
// threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "net/agent.hpp"
#include "support/fake_clock.hpp"

namespace vlk::testing_support {

struct CannedResponse {
  std::uint16_t status = 200;
  HeaderList headers;
  std::string body;
};

using ScriptedAnswer = std::variant<CannedResponse, ClientError>;

class FakeTransport final : public Transport {
 public:
  void push(ScriptedAnswer answer);
  void route(std::string url_prefix, ScriptedAnswer answer);

  std::expected<Response, ClientError> perform(const WireRequest& request, const HeadCheck& head_check) override;

  std::vector<WireRequest> requests() const;
  // How many canned bodies the caller asked for after seeing the head.
  std::size_t bodies_read() const;
  std::size_t unanswered() const;  // queued answers not yet used

 private:
  mutable std::mutex mutex_;
  std::deque<ScriptedAnswer> queue_;
  std::vector<std::pair<std::string, ScriptedAnswer>> routes_;
  std::vector<WireRequest> requests_;
  std::size_t bodies_read_ = 0;
};

struct FakeNet {
  std::shared_ptr<FakeTransport> transport;
  std::shared_ptr<FakeClock> clock;
  Agent agent;
};

FakeNet make_fake_net();

// A 200 answer with the given body.
CannedResponse ok(std::string body);

}  // namespace vlk::testing_support
