/*
 * Runs one Request over the agent's transport and turns the outcome into a body or a FetchError.
 * execute checks the offline flag and the headers, builds the wire form, and lets
 * rate_limit_decision judge the response head through the head check before classifying status and
 * body. send calls execute once, then at most once more after a wait through the agent. get_json
 * and get_json_streaming add an Accept header before send and parse the text afterwards. The
 * remaining functions map transport errors to FetchError kinds and build advice for certificate
 * failures from SSL_CERT_FILE and SSL_CERT_DIR.
 */
#include "net/send.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "lib/json_parse.hpp"
#include "lib/settings.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"
#include "lib/env.hpp"
#include "lib/decimal.hpp"

namespace vlk {
namespace {

// Pause before the single second exchange after a failure of the Unreachable kind.
constexpr std::chrono::milliseconds UNREACHABLE_RETRY_WAIT{300};
// Longest Retry-After that send waits out: a value of 4 waits 4 s and sends again, while 5 fails
// at once as rate-limited with no second exchange.
constexpr std::uint64_t LONGEST_RATE_WAIT_S = 4;

// The characters allowed in a header name: ASCII letters, digits and the fifteen symbols listed
// below.
bool is_token_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return extra.find(static_cast<char>(c)) != std::string_view::npos;
}

bool holds_line_break_or_nul(std::string_view text) {
  // The explicit length 3 keeps the NUL in the set; a view built from the literal alone would stop
  // at the embedded NUL and hold only two characters.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Header values are secrets often enough (keys, tokens) that a refusal names
// only the header.
std::optional<FetchError> check_headers(const HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    // The name is sanitized only for the message; every check below uses the raw bytes.
    const std::string shown = sanitize_text(to_valid_utf8(name));
    if (holds_line_break_or_nul(name) || holds_line_break_or_nul(value))
      return FetchError::unreachable(fmt::format("header `{}` holds a line break or NUL", shown));
    // Starting from false for an empty name makes it fail, since the loop below would otherwise
    // leave true standing.
    bool token = !name.empty();
    for (char c : name) token = token && is_token_char(static_cast<unsigned char>(c));
    if (!token) return FetchError::unreachable(fmt::format("header name `{}` is not a valid token", shown));
  }
  return std::nullopt;
}

// Rounds up to whole milliseconds, so 1500 µs becomes 2 ms, and raises zero or a negative timeout
// to 1 ms, so the value handed on is never below 1 ms.
std::chrono::milliseconds whole_ms_at_least_one(std::chrono::nanoseconds timeout) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout);
  return ms < std::chrono::milliseconds{1} ? std::chrono::milliseconds{1} : ms;
}

// The caller's headers go first in their order, and Content-Type is appended only for a POST with
// a JSON body. A POST without a body sends an empty one, and a non-POST ignores the body. A
// credentialed request follows redirects only within the same origin.
WireRequest wire_request(const Request& request) {
  WireRequest wire;
  wire.post = request.post;
  wire.url = url_with_query(request);
  wire.headers = request.headers;
  if (request.post) {
    if (request.body) {
      wire.body = dump_json(*request.body);
      wire.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    } else {
      wire.body = std::string();
    }
  }
  wire.timeout = whole_ms_at_least_one(request.timeout);
  wire.same_origin_redirects_only = request.credentialed;
  return wire;
}

Attempt failed(FetchError error) { return Attempt{Attempt::Failed{std::move(error)}}; }

// Rate limits are told by status and headers alone; nullopt means "read the body".
std::optional<Attempt> rate_limit_decision(const ResponseHead& head) {
  // Only 429 and 403 can be rate limits; every other status goes on to the body.
  if (head.status != 429 && head.status != 403) return std::nullopt;
  const std::string* retry_after = head.find("retry-after");
  // A 403 counts as a rate limit only when x-ratelimit-remaining is exactly "0" or when any
  // Retry-After is present; otherwise it is read later as an ordinary refusal.
  if (head.status == 403) {
    const std::string* remaining = head.find("x-ratelimit-remaining");
    const bool exhausted = remaining != nullptr && *remaining == "0";
    if (!exhausted && retry_after == nullptr) return std::nullopt;
  }
  // A parsable Retry-After decides for both statuses; for example, 429 with "2" gives
  // RetryAfter{2}.
  if (retry_after != nullptr) {
    if (auto seconds = parse_retry_after(*retry_after)) return Attempt{Attempt::RetryAfter{*seconds}};
  }
  // A 429 without a usable Retry-After waits 1 s. A 403 in the same case fails as rate-limited and
  // is not retried.
  if (head.status == 429) return Attempt{Attempt::RetryAfter{1}};
  return failed(FetchError::rate_limited());
}

// Only heads that rate_limit_decision let through reach this point, so a 429 never does. A 401 or
// 403 is first tested for challenge-page text, then split by whether the caller added its own
// credential. Any other status outside 2xx becomes a status error.
Attempt classify_response(const Request& request, std::uint16_t status, std::string text) {
  if (status >= 200 && status <= 299) return Attempt{Attempt::Body{std::move(text)}};
  if (status == 401 || status == 403) {
    if (is_challenge_page(text)) return failed(FetchError::blocked());
    if (request.credentialed) return failed(FetchError::unauthorized(status));
    return failed(FetchError::refused(status));
  }
  return failed(FetchError::status(status));
}

// The outcome of the one exchange that follows a first attempt.
std::expected<std::string, FetchError> second_result(const Attempt& attempt) {
  // A second RetryAfter is not waited out. send makes no third exchange, so it becomes a
  // rate-limited error.
  if (const auto* body = std::get_if<Attempt::Body>(&attempt.outcome)) return body->text;
  if (std::holds_alternative<Attempt::RetryAfter>(attempt.outcome))
    return std::unexpected(FetchError::rate_limited());
  return std::unexpected(std::get<Attempt::Failed>(attempt.outcome).error);
}

std::string shown_path(std::string_view path) { return sanitize_text(to_valid_utf8(path)); }

// Opens and stats the path instead of testing permission bits, so the answer reflects what this
// process can open; the descriptor is closed on every path after a successful open.
bool is_readable_regular_file(const char* path) {
  // Non-blocking, so that a pipe named here does not wait for a writer.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

// True when opendir accepts the path; the handle is closed at once.
bool is_listable_directory(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return false;
  ::closedir(dir);
  return true;
}

// Accept is appended after the caller's own headers, so a caller's Accept is kept and both are
// sent.
Request asking_for_json(Request request) {
  request.headers.emplace_back("Accept", "application/json");
  return request;
}

// The parser's message is prefixed, sanitized and wrapped as a Shape error.
std::expected<nlohmann::json, FetchError> shape_unless_parsed(std::expected<nlohmann::json, std::string> parsed) {
  if (!parsed) return std::unexpected(FetchError::shape(sanitize_string(fmt::format("not JSON: {}", parsed.error()))));
  return std::move(*parsed);
}

// A body as the answer's text: ill-formed UTF-8 repaired, and a well-formed
// one (nearly every body) kept without a copy, which a large listing would
// otherwise hold twice.
std::string well_formed_body(std::string body) {
  if (is_valid_utf8(body)) return body;
  return to_valid_utf8(body);
}

}  // namespace

// Every byte must be a tab or printable ASCII before anything is read, so a value holding control
// or non-ASCII bytes is refused whole. Spaces and tabs at both ends are then trimmed, and the rest
// must be a number read_decimal accepts. For example, " 12 " gives 12, and an all-blank value
// gives nullopt at the first find.
std::optional<std::uint64_t> parse_retry_after(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (!(byte == '\t' || (byte >= 0x20 && byte <= 0x7E))) return std::nullopt;
  }
  const std::size_t begin = value.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return std::nullopt;
  const std::size_t end = value.find_last_not_of(" \t");
  std::string_view number = value.substr(begin, end - begin + 1);
  const auto seconds = read_decimal(number, false);
  if (!seconds) return std::nullopt;
  return seconds->magnitude;
}

Attempt execute(const Request& request) {
  // The offline flag is read first, so an offline run sends nothing and never reaches the header
  // check.
  if (OFFLINE.load()) return failed(FetchError::offline());
  // Malformed header names or values are refused before the transport is called.
  if (auto refused = check_headers(request.headers)) return failed(std::move(*refused));

  std::optional<Attempt> rate_limited;
  // The head check stores any rate-limit decision and returns false once one is made; it returns
  // true when the head is not a rate limit.
  const HeadCheck head_check = [&rate_limited](const ResponseHead& head) {
    rate_limited = rate_limit_decision(head);
    return !rate_limited.has_value();
  };
  auto exchange = request.agent.transport().perform(wire_request(request), head_check);
  if (!exchange) return failed(fetch_error_from_client(exchange.error()));
  // A stored decision takes precedence over the status and body the exchange returned.
  if (rate_limited) return std::move(*rate_limited);
  // Every other response is classified by its status, with its body repaired to valid UTF-8.
  return classify_response(request, exchange->head.status, well_formed_body(std::move(exchange->body)));
}

// The request is reused unchanged for the second exchange. Retry-After 0 retries at once, 1 to 4
// waits that many seconds, and a larger value fails without sending again.
std::expected<std::string, FetchError> send(Request request) {
  const Agent& agent = request.agent;
  Attempt first = execute(request);
  if (auto* body = std::get_if<Attempt::Body>(&first.outcome)) return std::move(body->text);
  if (const auto* retry = std::get_if<Attempt::RetryAfter>(&first.outcome)) {
    if (retry->wait_s > LONGEST_RATE_WAIT_S) return std::unexpected(FetchError::rate_limited());
    if (retry->wait_s > 0) agent.wait(std::chrono::seconds(retry->wait_s));
    return second_result(execute(request));
  }
  // Only the Unreachable kind is retried; every other failure kind is returned as it is.
  FetchError error = std::get<Attempt::Failed>(std::move(first.outcome)).error;
  if (error.kind() != FetchError::Kind::Unreachable) return std::unexpected(std::move(error));
  // One 300 ms pause, then one more exchange whose own outcome is final.
  agent.wait(UNREACHABLE_RETRY_WAIT);
  return second_result(execute(request));
}

std::expected<nlohmann::json, FetchError> get_json(Request request) {
  auto body = send(asking_for_json(std::move(request)));
  if (!body) return std::unexpected(std::move(body.error()));
  return shape_unless_parsed(parse_json(*body));
}

std::expected<nlohmann::json, FetchError> get_json_streaming(Request request, std::string_view pointer,
                                                             JsonElementSink& sink) {
  auto body = send(asking_for_json(std::move(request)));
  if (!body) return std::unexpected(std::move(body.error()));
  return shape_unless_parsed(parse_json_streaming(*body, pointer, sink));
}

// Timeouts and certificate errors keep their own kinds; anything else becomes Unreachable with the
// sanitized client message.
FetchError fetch_error_from_client(const ClientError& error) {
  switch (error.kind) {
    case ClientErrorKind::Timeout:
      return FetchError::timeout();
    // A connect time-out under the default limit reads as a plain time-out. Under a limit changed
    // in the process settings, it names that limit in seconds.
    case ClientErrorKind::ConnectTimeout: {
      const std::uint64_t limit_s = process_settings().connect_timeout_s;
      if (limit_s == DEFAULT_CONNECT_TIMEOUT_S) return FetchError::timeout();
      return FetchError::connect_limit(limit_s);
    }
    case ClientErrorKind::Certificate:
      return FetchError::certificate(sanitize_text(error.message));
    case ClientErrorKind::Other:
      break;
  }
  return FetchError::unreachable(sanitize_text(error.message));
}

// Two case-sensitive substring searches over the whole body; either marker is enough.
bool is_challenge_page(std::string_view body) {
  return body.find("Just a moment...") != std::string_view::npos || body.find("cf-chl") != std::string_view::npos;
}

// SSL_CERT_FILE is checked first, and the first unreadable entry decides the sentence. A readable
// file and all-listable directories fall through to the general advice.
std::string certificate_hint() {
  if (const auto file = env_value("SSL_CERT_FILE")) {
    if (!is_readable_regular_file(file->c_str()))
      return fmt::format(
          "SSL_CERT_FILE names \"{}\", which cannot be read; point it at a PEM bundle of root certificates, or "
          "unset it to use the system's",
          shown_path(*file));
  }
  if (const auto dirs = env_value("SSL_CERT_DIR")) {
    std::string_view rest = *dirs;
    // Splits the colon-separated list by hand. "a::b" yields a and b with the empty middle entry
    // skipped, and a trailing colon ends the loop without producing an empty piece.
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string piece(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      if (piece.empty()) continue;
      if (!is_listable_directory(piece))
        return fmt::format(
            "SSL_CERT_DIR names \"{}\", which cannot be read; point it at a directory of root certificates, or "
            "unset it to use the system's",
            shown_path(piece));
    }
  }
  // Reached when neither variable is set or every named path could be opened.
  return "install the distribution's ca-certificates package, or point SSL_CERT_FILE at a PEM bundle of root "
         "certificates";
}

}  // namespace vlk
