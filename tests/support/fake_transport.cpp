/*
 * Answers each request under one mutex: the request is recorded, a matching route wins over the
 * queue, and otherwise the queue's front is used once. A client error is returned as it is. For a
 * canned response, the head is built first and the body is attached only when the caller's head
 * check accepts that head; `bodies_read` counts those cases.
 */
#include "support/fake_transport.hpp"

namespace vlk::testing_support {

void FakeTransport::push(ScriptedAnswer answer) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(answer));
}

void FakeTransport::route(std::string url_prefix, ScriptedAnswer answer) {
  std::lock_guard lock(mutex_);
  routes_.emplace_back(std::move(url_prefix), std::move(answer));
}

std::expected<Response, ClientError> FakeTransport::perform(const WireRequest& request, const HeadCheck& head_check) {
  // With no matching route and an empty queue, the request is still recorded and fails with this
  // error instead of throwing.
  ScriptedAnswer answer = ClientError{ClientErrorKind::Other, "no scripted answer"};
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    bool routed = false;
    for (const auto& [prefix, routed_answer] : routes_) {
      if (request.url.starts_with(prefix)) {
        answer = routed_answer;
        routed = true;
        break;
      }
    }
    if (!routed && !queue_.empty()) {
      answer = std::move(queue_.front());
      queue_.pop_front();
    }
  }
  if (const auto* error = std::get_if<ClientError>(&answer)) return std::unexpected(*error);
  auto& canned = std::get<CannedResponse>(answer);
  // The body stays empty unless the head check below passes.
  Response response{ResponseHead{canned.status, canned.headers}, {}};
  // The head check runs outside the lock, because the mutex is not recursive and a check that
  // calls back into this transport would otherwise block forever.
  if (head_check(response.head)) {
    std::lock_guard lock(mutex_);
    ++bodies_read_;
    response.body = std::move(canned.body);
  }
  return response;
}

std::vector<WireRequest> FakeTransport::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t FakeTransport::bodies_read() const {
  std::lock_guard lock(mutex_);
  return bodies_read_;
}

std::size_t FakeTransport::unanswered() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

FakeNet make_fake_net() {
  auto transport = std::make_shared<FakeTransport>();
  auto clock = std::make_shared<FakeClock>();
  // The agent's sleep hook moves the fake clock instead of waiting, so each wait it asks for
  // returns at once and is listed in `clock->waits()`.
  Agent agent(transport, [clock](std::chrono::milliseconds duration) { clock->sleep(duration); });
  return FakeNet{transport, clock, agent};
}

CannedResponse ok(std::string body) { return CannedResponse{200, {}, std::move(body)}; }

}  // namespace vlk::testing_support
