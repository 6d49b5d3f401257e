/*
 * Builds Request values and turns them into the address that is sent. from_default and
 * from_catalog differ only in timeout. The builder methods append query pairs and headers in call
 * order, each with an lvalue and an rvalue overload so that a chain works on a temporary.
 * url_with_query percent-encodes the pairs and splices them into the URL ahead of any fragment.
 */
#include "net/request.hpp"

#include <fmt/format.h>

namespace vlk {
namespace {

// Every request starts as an uncredentialed GET with no body.
Request from_template(const Agent& agent, std::string url, std::chrono::seconds timeout) {
  return Request{.url = std::move(url),
                 .query_pairs = {},
                 .headers = {},
                 .timeout = timeout,
                 .body = std::nullopt,
                 .agent = agent,
                 .post = false,
                 .credentialed = false};
}

// Letters, digits and ! ( ) * - . _ ~ pass unchanged; everything else, space and '/' included, is
// encoded.
bool is_unreserved(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '(': case ')': case '*': case '-': case '.': case '_': case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

Request Request::from_default(const Agent& agent, std::string url) {
  return from_template(agent, std::move(url), DEFAULT_REQUEST_TIMEOUT);
}

Request Request::from_catalog(const Agent& agent, std::string url) {
  return from_template(agent, std::move(url), CATALOG_REQUEST_TIMEOUT);
}

Request& Request::query(std::string_view key, std::string_view value) & {
  query_pairs.emplace_back(std::string(key), std::string(value));
  return *this;
}
Request&& Request::query(std::string_view key, std::string_view value) && {
  // Reuses the lvalue overload and moves the result out, so a chain can start on a temporary.
  return std::move(query(key, value));
}

Request& Request::query_u64(std::string_view key, std::uint64_t value) & {
  return query(key, fmt::format("{}", value));
}
Request&& Request::query_u64(std::string_view key, std::uint64_t value) && {
  return std::move(query_u64(key, value));
}

Request& Request::header(std::string_view name, std::string_view value) & {
  headers.emplace_back(std::string(name), std::string(value));
  return *this;
}
Request&& Request::header(std::string_view name, std::string_view value) && {
  return std::move(header(name, value));
}

Request& Request::authorization(std::string value) & {
  // Appends without removing an Authorization header already present.
  headers.emplace_back("Authorization", std::move(value));
  return *this;
}
Request&& Request::authorization(std::string value) && {
  return std::move(authorization(std::move(value)));
}

std::string percent_encode(std::string_view bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      // Upper-case hex per byte: a space gives "%20", and the UTF-8 bytes C3 A9 give "%C3%A9".
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

std::string url_with_query(const Request& request) {
  if (request.query_pairs.empty()) return request.url;
  // Pairs go before a fragment, which never travels anyway.
  const std::size_t fragment = request.url.find('#');
  std::string out = request.url.substr(0, fragment);
  const std::size_t question = out.find('?');
  if (question == std::string::npos) {
    out += '?';
  } else if (question + 1 < out.size() && out.back() != '&') {
    out += '&';
  }
  bool first = true;
  for (const auto& [key, value] : request.query_pairs) {
    if (!first) out += '&';
    first = false;
    out += percent_encode(key);
    out += '=';
    out += percent_encode(value);
  }
  if (fragment != std::string::npos) out += request.url.substr(fragment);
  return out;
}

}  // namespace vlk
