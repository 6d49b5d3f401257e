// Running a Request and deciding what became of it.
//
// `execute` performs one exchange: a 2xx body, a request to wait and ask
// again (rate limits, decided on status and headers before any body is
// read), or a FetchError. `send` adds the retry policy: at most one more
// exchange, 300 ms after an unreachable host or after a rate-limit pause of
// at most 4 s; it never retries a time-out, a status or an offline refusal.
// `get_json` sends asking for JSON and parses the answer.
//
// No failure text carries the address, a query value or a header value.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "lib/json_parse.hpp"
#include "net/agent.hpp"
#include "net/fetch_error.hpp"
#include "net/request.hpp"

namespace vlk {

struct Attempt {
  struct Body {
    std::string text;
    bool operator==(const Body&) const = default;
  };
  struct RetryAfter {
    std::uint64_t wait_s;
    bool operator==(const RetryAfter&) const = default;
  };
  struct Failed {
    FetchError error;
    bool operator==(const Failed&) const = default;
  };
  std::variant<Body, RetryAfter, Failed> outcome;
  bool operator==(const Attempt&) const = default;
};

// One exchange; sends nothing while OFFLINE is set.
Attempt execute(const Request& request);

std::expected<std::string, FetchError> send(Request request);

// Adds "Accept: application/json", sends, and parses the body as one JSON
// document; a body that does not parse is Shape("not JSON: ...").
std::expected<nlohmann::json, FetchError> get_json(Request request);

// get_json for an answer built around one long list: the elements of the
// array at `pointer` go to `sink` one at a time while the body is parsed and
// are left out of the value returned (parse_json_streaming).
std::expected<nlohmann::json, FetchError> get_json_streaming(Request request, std::string_view pointer,
                                                             JsonElementSink& sink);

FetchError fetch_error_from_client(const ClientError& error);

// Anti-robot interstitials served instead of an answer.
bool is_challenge_page(std::string_view body);

// One sentence of advice for a certificate that could not be verified,
// naming an unreadable SSL_CERT_FILE or SSL_CERT_DIR entry when there is one.
std::string certificate_hint();

// The Retry-After value as whole seconds, when it is an optional "+" and
// decimal digits that fit 64 bits, surrounded by optional white space, and
// every byte is visible ASCII, space or tab.
std::optional<std::uint64_t> parse_retry_after(std::string_view value);

}  // namespace vlk
