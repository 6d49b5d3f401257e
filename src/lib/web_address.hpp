// The parts of an absolute address "scheme://[userinfo@]host[:port]/path?query#fragment"
// as views into the text, the host also in lower case without a final dot, so
// that a rule about a host reads the host and not some text that looks like
// it. Pure; an address without "://" has no parts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vlk {

struct WebAddress {
  std::string_view scheme;
  std::string_view userinfo;  // empty without an "@"
  std::string host;           // lower case, brackets of an IPv6 literal kept
  std::string_view port;      // empty without a ":"
  std::string_view path;      // up to "?" or "#"; empty or starting with "/"
  std::string_view path_query_fragment;  // the rest of the address from the path on
};

std::optional<WebAddress> parse_web_address(std::string_view url);

// Whether `host` is `domain` itself or a name under it ("a.domain").
bool host_within(std::string_view host, std::string_view domain);

}  // namespace vlk
