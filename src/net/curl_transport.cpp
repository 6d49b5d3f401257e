/*
 * Sends one HTTP exchange through libcurl and follows redirects itself. perform loops over hops:
 * each hop resets the thread's reused easy handle, configures it with a fresh Hop record and
 * header list, and runs one transfer. During the transfer, on_header_line rebuilds the head line
 * by line, and at its blank line on_head_complete either marks a redirect to follow or hands the
 * head to the caller's check. Either callback aborts the transfer by returning 0, leaving a flag
 * that client_error reads. After each transfer, perform returns the response or an error, or moves
 * to the redirect target with what is left of one shared deadline.
 */
#include "net/curl_transport.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "build_info.hpp"
#include "lib/settings.hpp"
#include "lib/env.hpp"
#include "lib/ascii_case.hpp"
#include "net/curl_library.hpp"

namespace vlk {
namespace {

// hop.redirects_left is this minus the redirects already taken, so ten redirects are followed and
// an eleventh redirect answer fails.
constexpr int MAX_REDIRECTS = 10;
// Counted per response head, status line included, and reset at every status line.
constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;
// Passed to CURLOPT_MAXCONNECTS and CURLOPT_MAXAGE_CONN: at most three cached connections, and an
// idle one older than 15 s is not reused.
constexpr long MAX_KEPT_CONNECTIONS = 3;
constexpr long IDLE_CONNECTION_MAX_AGE_S = 15;

// Everything below runs inside perform, after it has loaded the library.
const CurlLibrary& curl() { return *load_curl_library().value(); }

// Owns one easy handle; copying is deleted so cleanup runs once. handle stays null if easy_init
// fails, which perform checks.
struct EasyHandle {
  CURL* handle = curl().easy_init();
  EasyHandle() = default;
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;
  ~EasyHandle() {
    if (handle != nullptr) curl().easy_cleanup(handle);
  }
};

// One handle per thread: libcurl handles must not be shared between threads
// at once, and keeping it lets the thread's later requests reuse connections.
CURL* thread_easy_handle() {
  // Created on the thread's first request and cleaned up when the thread ends.
  thread_local EasyHandle easy;
  return easy.handle;
}

struct SlistFree {
  void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

struct UrlFree {
  void operator()(CURLU* url) const { curl().url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;

// Owns a string that url_get allocated and releases it through the loaded library's free when it
// goes out of scope.
struct CurlText {
  char* text = nullptr;
  CurlText() = default;
  CurlText(const CurlText&) = delete;
  CurlText& operator=(const CurlText&) = delete;
  ~CurlText() { curl().free(text); }
};

// Only these five statuses count as redirects; 300 or 304 go to the head check as ordinary
// answers.
bool is_followed_redirect_status(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Strips only spaces and tabs from both ends, e.g. " gzip\t" gives "gzip"; an all-blank view gives
// an empty one.
std::string_view trim_blanks(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// The absolute address a Location value points to, relative to `base`.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
  UrlHandle url(curl().url());
  if (!url) return std::nullopt;
  constexpr unsigned flags = CURLU_URLENCODE | CURLU_ALLOW_SPACE;
  if (curl().url_set(url.get(), CURLUPART_URL, base.c_str(), flags) != CURLUE_OK) return std::nullopt;
  if (curl().url_set(url.get(), CURLUPART_URL, location.c_str(), flags) != CURLUE_OK) return std::nullopt;
  CurlText out;
  if (curl().url_get(url.get(), CURLUPART_URL, &out.text, 0) != CURLUE_OK) return std::nullopt;
  return std::string(out.text);
}

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(const std::string& address) {
  UrlHandle url(curl().url());
  if (!url || curl().url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK)
    return std::nullopt;
  CurlText scheme, host, port;
  if (curl().url_get(url.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK ||
      curl().url_get(url.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK ||
      curl().url_get(url.get(), CURLUPART_PORT, &port.text, CURLU_DEFAULT_PORT) != CURLUE_OK)
    return std::nullopt;
  Origin origin{scheme.text, host.text, port.text};
  for (char& c : origin.scheme) c = ascii_lower_char(c);
  for (char& c : origin.host) c = ascii_lower_char(c);
  return origin;
}

bool same_origin(const std::string& from, const std::string& to) {
  const auto a = origin_of(from);
  const auto b = origin_of(to);
  // An address that fails to parse never matches, so the redirect is not followed.
  return a && b && *a == *b;
}

// The state of one hop (one libcurl transfer) while it runs.
struct Hop {
  CURL* easy = nullptr;
  const HeadCheck* head_check = nullptr;
  // Points at perform's url string, which outlives the hop.
  const std::string* url = nullptr;
  bool same_origin_only = false;
  int redirects_left = 0;

  // Replaced at every status line, so only the last response of the transfer remains.
  ResponseHead head;
  bool in_head = false;
  std::size_t head_bytes = 0;
  // Set once a redirect will be followed: its body is neither kept nor counted against the limit.
  bool discard_body = false;
  std::string body;
  std::optional<std::string> redirect_to;

  // Each flag records why a callback returned 0, since libcurl's own code for that abort does not
  // say.
  bool stopped_by_check = false;
  bool body_too_large = false;
  bool head_too_large = false;
  bool too_many_redirects = false;
};

std::uint16_t status_of_line(std::string_view line) {
  const std::size_t space = line.find(' ');
  // Reads the three characters after the first space: "HTTP/1.1 404 Not Found" gives 404, while
  // "HTTP/2 20" or a non-digit gives 0.
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  unsigned status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + static_cast<unsigned>(line[i] - '0');
  }
  return static_cast<std::uint16_t>(status);
}

// Called once the head of a response is complete; false aborts the transfer.
bool on_head_complete(Hop& hop) {
  const std::uint16_t status = hop.head.status;
  // The head check does not run here; the next status line resets the head.
  if (status >= 100 && status < 200) return true;  // interim answer: the real head follows
  if (is_followed_redirect_status(status)) {
    // A redirect without a Location, with a target that cannot be resolved, or leaving the origin
    // when only same-origin hops are allowed, falls through to the head check like any other
    // answer.
    if (const std::string* location = hop.head.find("location")) {
      auto target = resolve_location(*hop.url, *location);
      if (target && (!hop.same_origin_only || same_origin(*hop.url, *target))) {
        // The limit is checked only for a redirect that would actually be followed.
        if (hop.redirects_left <= 0) {
          hop.too_many_redirects = true;
          return false;
        }
        hop.redirect_to = std::move(target);
        // The transfer still runs to its end; only the body bytes are dropped.
        hop.discard_body = true;
        return true;
      }
    }
  }
  // perform turns this stop into a response with the head and an empty body, not an error.
  if (!(*hop.head_check)(hop.head)) {
    hop.stopped_by_check = true;
    return false;
  }
  return true;
}

// libcurl calls this once per header line, blank line included; returning anything but length
// aborts the transfer.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  Hop& hop = *static_cast<Hop*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  // A status line begins a new response, such as the final one after an interim 1xx, so all
  // per-response state starts over.
  if (line.starts_with("HTTP/")) {
    hop.head = ResponseHead{};
    hop.head.status = status_of_line(line);
    hop.in_head = true;
    hop.head_bytes = length;
    hop.discard_body = false;
    hop.redirect_to.reset();
    return length;
  }
  if (!hop.in_head) return length;  // trailers after a chunked body
  hop.head_bytes += length;
  if (hop.head_bytes > MAX_HEAD_BYTES) {
    hop.head_too_large = true;
    return 0;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) {
    hop.in_head = false;
    return on_head_complete(hop) ? length : 0;
  }
  if (line.front() == ' ' || line.front() == '\t') {  // folded continuation of the previous header
    // A folded line arriving before any header is dropped.
    if (!hop.head.headers.empty()) {
      hop.head.headers.back().second += ' ';
      hop.head.headers.back().second += trim_blanks(line);
    }
    return length;
  }
  const std::size_t colon = line.find(':');
  // A line without a colon is skipped.
  if (colon == std::string_view::npos) return length;
  // The name is kept as sent and the value trimmed: "X-A:  b " gives ("X-A", "b").
  hop.head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1))));
  return length;
}

std::size_t on_body_bytes(char* data, std::size_t size, std::size_t count, void* user) {
  Hop& hop = *static_cast<Hop*>(user);
  const std::size_t length = size * count;
  if (hop.discard_body) return length;
  // Checked before appending, so the kept body never exceeds MAX_BODY_BYTES; returning 0 aborts
  // the transfer.
  if (hop.body.size() + length > MAX_BODY_BYTES) {
    hop.body_too_large = true;
    return 0;
  }
  hop.body.append(data, length);
  return length;
}

Slist header_list(const HeaderList& headers, bool post) {
  curl_slist* list = nullptr;
  auto append = [&list](const std::string& line) {
    // If an append fails, the list keeps what it had, so only that one line is lost.
    if (curl_slist* grown = curl().slist_append(list, line.c_str())) list = grown;
  };
  append("Expect:");  // no 100-continue round trip before a POST body
  bool has_content_type = false;
  for (const auto& [name, value] : headers) {
    // Any caller header named Content-Type, in any case, counts.
    has_content_type = has_content_type || equals_ignoring_ascii_case(name, "content-type");
    // libcurl drops a header written "Name:"; "Name;" sends it with an empty value.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  if (post && !has_content_type) append("Content-Type:");  // no form type on an empty POST
  return Slist(list);
}

long clamp_to_long_ms(std::chrono::milliseconds duration) {
  const auto count = duration.count();
  // A value under 1 ms becomes 1.
  if (count < 1) return 1;
  return count > LONG_MAX ? LONG_MAX : static_cast<long>(count);
}

// Names the OpenSSL verification results people meet most; others stay generic.
const char* verify_result_text(long result) {
  switch (result) {
    case 2: return "unable to get issuer certificate";
    case 9: return "certificate is not yet valid";
    case 10: return "certificate has expired";
    case 18: return "self-signed certificate";
    case 19: return "self-signed certificate in certificate chain";
    case 20: return "unable to get local issuer certificate";
    case 21: return "unable to verify the first certificate";
    case 62: return "hostname mismatch";
    default: return nullptr;
  }
}

// Failure texts come from libcurl's generic text for the code plus facts
// that cannot carry the address: its error buffer may name the URL.
ClientError client_error(CURL* easy, CURLcode code, const Hop& hop, long connect_timeout_ms,
                         std::chrono::milliseconds elapsed, long hop_timeout_ms) {
  // The flags are checked before the code, because a callback's abort shows only as a generic
  // write failure.
  if (hop.too_many_redirects) return {ClientErrorKind::Other, curl().easy_strerror(CURLE_TOO_MANY_REDIRECTS)};
  if (hop.body_too_large) return {ClientErrorKind::Other, "the body is larger than 64 MiB"};
  if (hop.head_too_large) return {ClientErrorKind::Other, "the response headers are larger than 64 KiB"};
  std::string message = curl().easy_strerror(code);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: {
      // Only two clocks run: the exchange's own and, while connecting, the
      // connect limit. Ending before the exchange's own means the latter.
      const bool connect_limit = connect_timeout_ms < hop_timeout_ms && elapsed.count() < hop_timeout_ms;
      return {connect_limit ? ClientErrorKind::ConnectTimeout : ClientErrorKind::Timeout, std::move(message)};
    }
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: {
      long result = 0;
      // Only a failed verification asks for OpenSSL's result; a bad CA file keeps the plain
      // message.
      const bool has_result = code == CURLE_PEER_FAILED_VERIFICATION &&
                            curl().easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &result) == CURLE_OK;
      if (const char* reason = has_result ? verify_result_text(result) : nullptr)
        message = fmt::format("{}: {}", message, reason);
      return {ClientErrorKind::Certificate, std::move(message)};
    }
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: {
      long proxy_status = 0;
      // A non-zero, non-200 answer to CONNECT means the proxy refused the tunnel.
      if (curl().easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &proxy_status) == CURLE_OK && proxy_status != 0 &&
          proxy_status != 200)
        return {ClientErrorKind::Other,
                fmt::format("{}: the proxy answered HTTP {} to CONNECT", message, proxy_status)};
      // The system's reason is reliable only for the connect call itself.
      long os_error = 0;
      if (code == CURLE_COULDNT_CONNECT && curl().easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error) == CURLE_OK &&
          os_error != 0)
        message = fmt::format("{}: {}", message,
                              std::error_code(static_cast<int>(os_error), std::system_category()).message());
      return {ClientErrorKind::Other, std::move(message)};
    }
    default:
      return {ClientErrorKind::Other, std::move(message)};
  }
}

void configure(CURL* easy, const CurlConfig& config, Hop& hop, const Slist& headers, bool post,
               const std::optional<std::string>& body, long hop_timeout_ms) {
  // Clears every option left by the previous hop on this reused handle.
  curl().easy_reset(easy);
  // Keeps libcurl from using signals for timeouts, which matters with several threads.
  curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(easy, CURLOPT_URL, hop.url->c_str());
  curl().easy_setopt(easy, CURLOPT_USERAGENT, config.user_agent.c_str());
  curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // libcurl decodes gzip itself, so the callbacks, and the body limit, see decoded bytes.
  curl().easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are handled by on_head_complete and perform.
  curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, config.connect_timeout_ms);
  curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, hop_timeout_ms);
  // An empty proxy or no-proxy list still stops libcurl reading the
  // environment itself: the agent decided once, when it was built.
  curl().easy_setopt(easy, CURLOPT_PROXY, config.proxy.c_str());
  curl().easy_setopt(easy, CURLOPT_NOPROXY, config.no_proxy ? config.no_proxy->c_str() : "");
  if (config.ca_file) curl().easy_setopt(easy, CURLOPT_CAINFO, config.ca_file->c_str());
  if (config.ca_dir) curl().easy_setopt(easy, CURLOPT_CAPATH, config.ca_dir->c_str());
  // A proxy's CONNECT answer is kept from the header callback, so the first status line seen comes
  // from the server.
  curl().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl().easy_setopt(easy, CURLOPT_MAXCONNECTS, MAX_KEPT_CONNECTIONS);
  curl().easy_setopt(easy, CURLOPT_MAXAGE_CONN, IDLE_CONNECTION_MAX_AGE_S);
  curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header_line);
  // The hop must stay alive until easy_perform returns; perform keeps it on its stack for the
  // whole transfer.
  curl().easy_setopt(easy, CURLOPT_HEADERDATA, &hop);
  curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body_bytes);
  curl().easy_setopt(easy, CURLOPT_WRITEDATA, &hop);
  curl().easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  if (post) {
    curl().easy_setopt(easy, CURLOPT_POST, 1L);
    const std::string& payload = body ? *body : std::string();
    // The size is set before COPYPOSTFIELDS so that libcurl copies exactly that many bytes and
    // keeps its own copy.
    curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    curl().easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, payload.c_str());
  } else {
    curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
}

// Set-but-empty variables are skipped, so an empty HTTPS_PROXY falls through to HTTP_PROXY.
std::optional<std::string> first_non_empty(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    auto value = env_value(name);
    if (value && !value->empty()) return value;
  }
  return std::nullopt;
}

}  // namespace

CurlConfig curl_config_from_environment() {
  CurlConfig config;
  config.user_agent = fmt::format("velkaris/{} (+{}; mailto:{})", PROGRAM_VERSION, PROJECT_HOMEPAGE, PROJECT_CONTACT);
  const std::uint64_t connect_s = process_settings().connect_timeout_s;
  constexpr std::uint64_t longest_s = static_cast<std::uint64_t>(LONG_MAX / 1000);
  // Zero becomes 1 s, and the upper bound keeps the product in a long: 0 gives 1000 ms.
  config.connect_timeout_ms = static_cast<long>(std::clamp<std::uint64_t>(connect_s, 1, longest_s) * 1000);
  config.proxy = first_non_empty({"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
                     .value_or(std::string());
  // Unlike the proxy, a set but empty NO_PROXY is kept and stops the lowercase fallback.
  config.no_proxy = env_value("NO_PROXY");
  if (!config.no_proxy) config.no_proxy = env_value("no_proxy");
  // Each variable replaces only its own default, as OpenSSL itself does.
  config.ca_file = env_value("SSL_CERT_FILE");
  config.ca_dir = first_non_empty({"SSL_CERT_DIR"});
  return config;
}

std::expected<Response, ClientError> CurlTransport::perform(const WireRequest& request, const HeadCheck& head_check) {
  if (auto loaded = load_curl_library(); !loaded)
    return std::unexpected(ClientError{ClientErrorKind::Other, std::move(loaded.error())});
  CURL* easy = thread_easy_handle();
  if (easy == nullptr) return std::unexpected(ClientError{ClientErrorKind::Other, "cannot start the HTTP client"});

  using Clock = std::chrono::steady_clock;
  // One deadline covers all hops; each hop gets only what remains of it.
  const auto deadline = Clock::now() + request.timeout;
  std::string url = request.url;
  bool post = request.post;
  std::optional<std::string> body = request.body;
  HeaderList headers = request.headers;

  for (int redirects = 0;; ++redirects) {
    // Rounded up, so 0.4 ms left still counts as 1 ms.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::unexpected(ClientError{ClientErrorKind::Timeout, "the time limit ended"});
    const long hop_timeout_ms = clamp_to_long_ms(left);

    Hop hop;
    hop.easy = easy;
    hop.head_check = &head_check;
    hop.url = &url;
    hop.same_origin_only = request.same_origin_redirects_only;
    hop.redirects_left = MAX_REDIRECTS - redirects;
    // Rebuilt for every hop because a redirect may have removed Content-Type.
    const Slist list = header_list(headers, post);
    configure(easy, config_, hop, list, post, body, hop_timeout_ms);

    const auto started = Clock::now();
    const CURLcode code = curl().easy_perform(easy);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    // The handle keeps pointers to this hop and list; clear them before both go.
    curl().easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));

    // Checked before the code, since this abort also leaves a non-OK code.
    if (hop.stopped_by_check) return Response{std::move(hop.head), {}};
    if (code != CURLE_OK)
      return std::unexpected(client_error(easy, code, hop, config_.connect_timeout_ms, elapsed, hop_timeout_ms));
    if (!hop.redirect_to) return Response{std::move(hop.head), std::move(hop.body)};

    const std::uint16_t status = hop.head.status;
    // 303 always becomes a bodiless GET, 301 and 302 do so only for a POST, and 307 and 308 resend
    // the same method and body.
    if (status == 303 || (post && (status == 301 || status == 302))) {
      post = false;
      body.reset();
      std::erase_if(headers, [](const auto& header) { return equals_ignoring_ascii_case(header.first, "content-type"); });
    }
    // hop.url points at this string in the next pass.
    url = std::move(*hop.redirect_to);
  }
}

}  // namespace vlk
