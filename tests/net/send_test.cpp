/*
 * Tests the fetch layer against a fake network: `send`, with its retry and rate-limit policy, the
 * single exchange in `execute`, `get_json`, and the mapping from client errors to `FetchError`. It
 * also tests the challenge-page check and the Retry-After parser. Each test builds a fresh fake
 * net and queues scripted answers, which the fake transport hands out in order. Afterwards the
 * test reads back the requests the transport saw, the bodies it read and the waits recorded on the
 * fake clock.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/settings.hpp"
#include "net/send.hpp"
#include "support/fake_transport.hpp"

namespace vlk {
namespace {

using namespace std::chrono_literals;
using testing_support::CannedResponse;
using testing_support::ScriptedAnswer;
using Outcome = std::expected<std::string, FetchError>;

// The body defaults to "page", so the error cases can check that no body text leaks into the
// results.
CannedResponse answer(std::uint16_t status, HeaderList headers = {}, std::string body = "page") {
  return CannedResponse{status, std::move(headers), std::move(body)};
}
// An `Other` client error stands for a connection that failed and may be retried.
ClientError unreachable(std::string text) { return ClientError{ClientErrorKind::Other, std::move(text)}; }
Outcome failure(FetchError error) { return std::unexpected(std::move(error)); }

const std::string HTTP_DATE = "Wed, 21 Oct 2015 07:28:00 GMT";

// One scripted run of `send`.
struct SendCase {
  const char* name;
  // Answers are used in order, one per exchange.
  std::vector<ScriptedAnswer> answers;
  // The credential flag is what tells a 401 or 403 apart: without it the result is `refused`, with
  // it `unauthorized`.
  bool credentialed;
  Outcome expected;
  // Every pause recorded on the fake clock. A Retry-After of 0 retries with no wait recorded, and
  // an unreachable host waits 300 ms.
  std::vector<std::chrono::milliseconds> waits;
  // The number of requests that reached the transport. A count of 1 with a 429 answer means `send`
  // gave up without asking again.
  std::size_t exchanges;
};

// Retry and rate-limit policy: what comes back, how long `send` waited and
// how many exchanges it made.
const std::vector<SendCase>& send_cases() {
  // A 429 is retried at most once. The wait is taken from the first Retry-After header, matched in
  // any letter case, and is used when it is a plain count from 0 to 4. A count of 5 or more gives
  // up at once, even the largest 64-bit value. An HTTP date, a fraction, a negative number, a
  // control byte or a number beyond 64 bits all fall back to 1 s. A second 429 is `rate_limited`.
  static const std::vector<SendCase> cases = {
      {"ok", {answer(200, {}, "body")}, false, "body", {}, 1},
      {"204 is an empty body", {answer(204, {}, "")}, false, "", {}, 1},
      {"429 without retry-after waits 1 s", {answer(429), answer(200, {}, "x")}, false, "x", {1s}, 2},
      {"second 429 is rate limited", {answer(429), answer(429)}, false, failure(FetchError::rate_limited()), {1s}, 2},
      {"retry-after 4 waits 4 s", {answer(429, {{"Retry-After", "4"}}), answer(200, {}, "x")}, false, "x", {4s}, 2},
      {"retry-after 5 gives up", {answer(429, {{"Retry-After", "5"}})}, false, failure(FetchError::rate_limited()), {}, 1},
      {"retry-after 0 asks again at once", {answer(429, {{"retry-after", "0"}}), answer(200, {}, "x")}, false, "x", {}, 2},
      {"plus sign and spaces", {answer(429, {{"RETRY-AFTER", " +3 "}}), answer(200, {}, "x")}, false, "x", {3s}, 2},
      {"http date on 429 waits 1 s", {answer(429, {{"Retry-After", HTTP_DATE}}), answer(200, {}, "x")}, false, "x", {1s}, 2},
      {"fraction on 429 waits 1 s", {answer(429, {{"Retry-After", "1.5"}}), answer(200, {}, "x")}, false, "x", {1s}, 2},
      {"negative on 429 waits 1 s", {answer(429, {{"Retry-After", "-1"}}), answer(200, {}, "x")}, false, "x", {1s}, 2},
      {"control byte on 429 waits 1 s", {answer(429, {{"Retry-After", "\x01" "2"}}), answer(200, {}, "x")}, false, "x", {1s}, 2},
      {"beyond 64 bits waits 1 s", {answer(429, {{"Retry-After", "18446744073709551616"}}), answer(200, {}, "x")}, false, "x", {1s}, 2},
      {"largest 64-bit number gives up", {answer(429, {{"Retry-After", "18446744073709551615"}})}, false, failure(FetchError::rate_limited()), {}, 1},
      {"first of two retry-after counts", {answer(429, {{"Retry-After", "9"}, {"Retry-After", "1"}})}, false, failure(FetchError::rate_limited()), {}, 1},
      {"403 with retry-after 2 waits", {answer(403, {{"Retry-After", "2"}}), answer(200, {}, "x")}, false, "x", {2s}, 2},
      {"403 with http date is rate limited", {answer(403, {{"Retry-After", HTTP_DATE}})}, false, failure(FetchError::rate_limited()), {}, 1},
      {"403 with no requests left", {answer(403, {{"X-RateLimit-Remaining", "0"}})}, true, failure(FetchError::rate_limited()), {}, 1},
      {"403 with 00 left is no rate limit", {answer(403, {{"x-ratelimit-remaining", "00"}})}, false, failure(FetchError::refused(403)), {}, 1},
      {"403 with ' 0' left is no rate limit", {answer(403, {{"x-ratelimit-remaining", " 0"}})}, true, failure(FetchError::unauthorized(403)), {}, 1},
      {"rate limit after the wait", {answer(403, {{"Retry-After", "1"}}), answer(429)}, false, failure(FetchError::rate_limited()), {1s}, 2},
      {"challenge on 403 even with credential", {answer(403, {}, "<p>cf-chl-widget</p>")}, true, failure(FetchError::blocked()), {}, 1},
      {"challenge on 401", {answer(401, {}, "<title>Just a moment...</title>")}, false, failure(FetchError::blocked()), {}, 1},
      {"401 without credential is refused", {answer(401)}, false, failure(FetchError::refused(401)), {}, 1},
      {"401 with credential is unauthorized", {answer(401)}, true, failure(FetchError::unauthorized(401)), {}, 1},
      {"503 with retry-after is a status", {answer(503, {{"Retry-After", "1"}})}, false, failure(FetchError::status(503)), {}, 1},
      {"404", {answer(404)}, false, failure(FetchError::status(404)), {}, 1},
      {"unfollowed redirect", {answer(302, {{"Location", "https://elsewhere/"}})}, true, failure(FetchError::status(302)), {}, 1},
      {"unreachable once", {unreachable("refused"), answer(200, {}, "x")}, false, "x", {300ms}, 2},
      {"unreachable twice keeps the second text", {unreachable("first"), unreachable("second")}, false, failure(FetchError::unreachable("second")), {300ms}, 2},
      {"unreachable then 429", {unreachable("first"), answer(429)}, false, failure(FetchError::rate_limited()), {300ms}, 2},
      {"unreachable then time-out", {unreachable("first"), ClientError{ClientErrorKind::Timeout, "t"}}, false, failure(FetchError::timeout()), {300ms}, 2},
      {"time-out is not retried", {ClientError{ClientErrorKind::Timeout, "t"}}, false, failure(FetchError::timeout()), {}, 1},
      {"certificate is not retried", {ClientError{ClientErrorKind::Certificate, "bad peer"}}, false, failure(FetchError::certificate("bad peer")), {}, 1},
      {"status is not retried", {answer(500)}, false, failure(FetchError::status(500)), {}, 1},
  };
  return cases;
}

// Only one retry happens across all causes. After an unreachable retry, or after a 403 that was
// retried, a following 429 is final. A 403 retries only on a Retry-After count, and is rate
// limited on an HTTP date or on `X-RateLimit-Remaining` exactly "0". A challenge page is `blocked`
// even with a credential. A 503, a redirect, a timeout or a certificate error is never retried.
TEST(Send, RetryAndRateLimitPolicy) {
  for (const auto& c : send_cases()) {
    // Labels any failure with the case name, because all cases share one test.
    SCOPED_TRACE(c.name);
    // A fresh fake net per case keeps queued answers, recorded requests and waits from leaking
    // into the next case.
    auto net = testing_support::make_fake_net();
    for (const auto& a : c.answers) net.transport->push(a);
    Request request = Request::from_default(net.agent, "https://example.org/search");
    request.credentialed = c.credentialed;
    EXPECT_EQ(send(std::move(request)), c.expected);
    EXPECT_EQ(net.clock->waits(), c.waits);
    EXPECT_EQ(net.transport->requests().size(), c.exchanges);
  }
}

// `execute` performs one exchange and returns what `send` should do next. A 429 without a
// Retry-After header still yields `RetryAfter{1}`. The body count of zero shows that rate-limit
// decisions come from the status and headers alone.
TEST(Execute, DecidesRateLimitsWithoutReadingTheBody) {
  struct Case {
    CannedResponse response;
    Attempt expected;
  };
  const Case cases[] = {
      {answer(429, {{"Retry-After", "7"}}), Attempt{Attempt::RetryAfter{7}}},
      {answer(429), Attempt{Attempt::RetryAfter{1}}},
      {answer(403, {{"x-ratelimit-remaining", "0"}}), Attempt{Attempt::Failed{FetchError::rate_limited()}}},
  };
  for (const auto& c : cases) {
    auto net = testing_support::make_fake_net();
    net.transport->push(c.response);
    EXPECT_EQ(execute(Request::from_default(net.agent, "https://h/")), c.expected);
    EXPECT_EQ(net.transport->bodies_read(), 0u);
  }
}

TEST(Execute, ReplacesInvalidUtf8InTheBody) {
  auto net = testing_support::make_fake_net();
  // Both the lone FF byte and the truncated sequence before `c` each become a single replacement
  // character.
  net.transport->push(answer(200, {}, "a\xFF" "b\xE2\x82" "c"));
  EXPECT_EQ(execute(Request::from_default(net.agent, "https://h/")),
            (Attempt{Attempt::Body{"a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c"}}));
}

TEST(Execute, OfflineSendsNothing) {
  auto net = testing_support::make_fake_net();
  net.transport->push(answer(200));
  // `OFFLINE` is a process-wide flag, so it is cleared right after the call to keep later tests
  // online.
  OFFLINE.store(true);
  const auto outcome = send(Request::from_default(net.agent, "https://h/"));
  OFFLINE.store(false);
  EXPECT_EQ(outcome, failure(FetchError::offline()));
  // Offline is decided before any exchange or wait.
  EXPECT_TRUE(net.transport->requests().empty());
  EXPECT_TRUE(net.clock->waits().empty());
}

// Headers are checked before anything is sent. A value with CR, LF or NUL, or a name that is not a
// token (a space, a colon, or empty), yields an `unreachable` error. Its text names the header but
// never contains the value.
TEST(Execute, RefusesHeadersThatCannotBeSentWithoutShowingTheirValue) {
  struct Case {
    std::string name, value, expected_text;
  };
  const Case cases[] = {
      {"X-Api-Key", "secret\r\nX-Evil: 1", "header `X-Api-Key` holds a line break or NUL"},
      {"X-Api-Key", "secret\n", "header `X-Api-Key` holds a line break or NUL"},
      {"X-Api-Key", std::string("sec\0ret", 7), "header `X-Api-Key` holds a line break or NUL"},
      {"X Key", "secret", "header name `X Key` is not a valid token"},
      {"X-Key:", "secret", "header name `X-Key:` is not a valid token"},
      {"", "secret", "header name `` is not a valid token"},
  };
  for (const auto& c : cases) {
    auto net = testing_support::make_fake_net();
    net.transport->push(answer(200));
    const auto outcome = send(Request::from_default(net.agent, "https://h/").header(c.name, c.value));
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), FetchError::unreachable(c.expected_text));
    EXPECT_EQ(outcome.error().fmt().find("secret"), std::string::npos);
    EXPECT_TRUE(net.transport->requests().empty());
  }
}

TEST(Execute, PreparesTheWireRequest) {
  auto net = testing_support::make_fake_net();
  // One answer is queued for each of the three `execute` calls below.
  for (int i = 0; i < 3; ++i) net.transport->push(answer(200));

  Request post = Request::from_default(net.agent, "https://h/api").query("q", "a b").header("X-A", "1");
  post.post = true;
  // The JSON body is sent compact, and a `Content-Type` header is appended after the caller's
  // headers.
  post.body = nlohmann::json{{"k", 1}, {"list", {"a b", 2}}};
  // A credentialed request is sent with redirects limited to the same origin, as checked on the
  // wire below.
  post.credentialed = true;
  (void)execute(post);

  Request empty_post = Request::from_catalog(net.agent, "https://h/api");
  // A POST with no body sends an empty string and no `Content-Type`.
  empty_post.post = true;
  (void)execute(empty_post);

  Request get = Request::from_default(net.agent, "https://h/api");
  // A GET never carries a body, even when one is set.
  get.body = nlohmann::json{{"ignored", true}};
  // 1500 µs is rounded up to whole milliseconds, giving 2 ms.
  get.timeout = 1500us;
  (void)execute(get);

  const auto wire = net.transport->requests();
  ASSERT_EQ(wire.size(), 3u);
  EXPECT_TRUE(wire[0].post);
  EXPECT_EQ(wire[0].url, "https://h/api?q=a%20b");
  // Compact: no indentation, no line breaks.
  EXPECT_EQ(wire[0].body, std::optional<std::string>(R"({"k":1,"list":["a b",2]})"));
  EXPECT_EQ(wire[0].headers, (HeaderList{{"X-A", "1"}, {"Content-Type", "application/json; charset=utf-8"}}));
  EXPECT_EQ(wire[0].timeout, 15s);
  EXPECT_TRUE(wire[0].same_origin_redirects_only);

  EXPECT_TRUE(wire[1].post);
  EXPECT_EQ(wire[1].body, std::optional<std::string>(""));
  EXPECT_TRUE(wire[1].headers.empty());
  EXPECT_EQ(wire[1].timeout, 90s);
  EXPECT_FALSE(wire[1].same_origin_redirects_only);

  EXPECT_FALSE(wire[2].post);
  EXPECT_FALSE(wire[2].body.has_value());
  EXPECT_EQ(wire[2].timeout, 2ms);  // whole milliseconds, rounded up
}

// `get_json` appends `Accept: application/json` after any `Accept` the caller set, without
// replacing it. Trailing whitespace after the document is accepted, but a second value or trailing
// text is not. A parse failure has kind `Shape`, and its text begins with "not JSON: " without
// quoting the body.
TEST(GetJson, ParsesOneDocumentAndAsksForJson) {
  struct Case {
    std::string body;
    bool parses;
  };
  const Case cases[] = {
      {"{\"a\": [1, 2]}", true},
      {"{\"a\": 1}\n\r\n", true},
      {"", false},
      {"{\"a\": 1} trailing", false},
      {"[1] [2]", false},
      {"<html>secret-token</html>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto net = testing_support::make_fake_net();
    net.transport->push(answer(200, {}, c.body));
    const auto parsed = get_json(Request::from_default(net.agent, "https://h/").header("Accept", "text/plain"));
    const auto wire = net.transport->requests();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].headers, (HeaderList{{"Accept", "text/plain"}, {"Accept", "application/json"}}));
    EXPECT_EQ(parsed.has_value(), c.parses);
    if (!parsed) {
      EXPECT_EQ(parsed.error().kind(), FetchError::Kind::Shape);
      EXPECT_TRUE(parsed.error().text().starts_with("not JSON: ")) << parsed.error().text();
      EXPECT_EQ(parsed.error().text().find("secret"), std::string::npos);
    }
  }
}

// Errors from `send` come back unchanged, including `offline`, which is reset at once for the same
// reason as above.
TEST(GetJson, PassesSendFailuresThrough) {
  auto net = testing_support::make_fake_net();
  net.transport->push(answer(404));
  EXPECT_EQ(get_json(Request::from_default(net.agent, "https://h/")).error(), FetchError::status(404));
  OFFLINE.store(true);
  const auto offline = get_json(Request::from_default(net.agent, "https://h/"));
  OFFLINE.store(false);
  EXPECT_EQ(offline.error(), FetchError::offline());
}

// With the connect-timeout setting at 10 a connect timeout maps to plain `timeout`, and at 3 it
// maps to `connect_limit(3)`. Line breaks and control bytes in a client's text become spaces. The
// setting is restored at the end.
TEST(FetchErrorFromClient, ToldApartByKindAndConnectLimit) {
  const std::uint64_t saved = process_settings().connect_timeout_s;
  struct Case {
    ClientError error;
    std::uint64_t connect_timeout_s;
    FetchError expected;
  };
  const Case cases[] = {
      {{ClientErrorKind::Timeout, "x"}, 3, FetchError::timeout()},
      {{ClientErrorKind::ConnectTimeout, "x"}, 10, FetchError::timeout()},
      {{ClientErrorKind::ConnectTimeout, "x"}, 3, FetchError::connect_limit(3)},
      {{ClientErrorKind::Certificate, "peer\nfailed"}, 10, FetchError::certificate("peer failed")},
      {{ClientErrorKind::Other, "Couldn't connect\x07"}, 10, FetchError::unreachable("Couldn't connect ")},
  };
  for (const auto& c : cases) {
    process_settings_mut().connect_timeout_s = c.connect_timeout_s;
    EXPECT_EQ(fetch_error_from_client(c.error), c.expected);
  }
  process_settings_mut().connect_timeout_s = 3;
  EXPECT_EQ(fetch_error_from_client({ClientErrorKind::ConnectTimeout, ""}).fmt(),
            "did not connect within --connect-timeout (3 s)");
  process_settings_mut().connect_timeout_s = saved;
}

// The two markers are matched as case-sensitive substrings, so lower-case or upper-case variants
// do not count.
TEST(ChallengePage, PlainSubstringsAsWritten) {
  EXPECT_TRUE(is_challenge_page("<title>Just a moment...</title>"));
  EXPECT_TRUE(is_challenge_page("x cf-chl y"));
  EXPECT_FALSE(is_challenge_page("just a moment..."));
  EXPECT_FALSE(is_challenge_page("CF-CHL"));
  EXPECT_FALSE(is_challenge_page(""));
}

// Only ASCII spaces and tabs around the number are skipped, followed by at most one `+` and then
// digits only. An empty value, a lone sign, inner spaces, a doubled sign and a non-ASCII byte pair
// before the digit all give nullopt.
TEST(RetryAfter, UsableValues) {
  EXPECT_EQ(parse_retry_after("0"), 0u);
  EXPECT_EQ(parse_retry_after("\t+12 "), 12u);
  EXPECT_EQ(parse_retry_after("+"), std::nullopt);
  EXPECT_EQ(parse_retry_after(""), std::nullopt);
  EXPECT_EQ(parse_retry_after("  "), std::nullopt);
  EXPECT_EQ(parse_retry_after("1 2"), std::nullopt);
  EXPECT_EQ(parse_retry_after("++1"), std::nullopt);
  EXPECT_EQ(parse_retry_after("\xC2\xA0" "1"), std::nullopt);
}

}  // namespace
}  // namespace vlk
