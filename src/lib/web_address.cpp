#include "lib/web_address.hpp"

#include "lib/ascii_case.hpp"

namespace vlk {
namespace {

constexpr std::string_view SCHEME_END = "://";

// The host and port of "host[:port]" or "[v6]:port"; a colon inside the
// brackets belongs to the host.
void split_host_port(std::string_view host_port, WebAddress& address) {
  const std::size_t bracket = host_port.starts_with('[') ? host_port.find(']') : std::string_view::npos;
  const std::size_t search_from = bracket == std::string_view::npos ? 0 : bracket;
  const std::size_t colon = host_port.find(':', search_from);
  std::string_view host = host_port.substr(0, colon);
  if (colon != std::string_view::npos) address.port = host_port.substr(colon + 1);
  // "huggingface.co." names the same host as "huggingface.co"; so, for
  // every rule about a host, does "huggingface.co..", which no resolver
  // takes but a user may type.
  while (host.ends_with('.')) host.remove_suffix(1);
  address.host = ascii_lower(host);
}

}  // namespace

std::optional<WebAddress> parse_web_address(std::string_view url) {
  const std::size_t scheme_end = url.find(SCHEME_END);
  if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
  WebAddress address;
  address.scheme = url.substr(0, scheme_end);
  const std::string_view rest = url.substr(scheme_end + SCHEME_END.size());
  const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  // The last "@" ends the userinfo: a password may hold an "@" of its own.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    address.userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }
  split_host_port(authority, address);
  address.path_query_fragment = rest.substr(authority_end);
  address.path = address.path_query_fragment.substr(0, address.path_query_fragment.find_first_of("?#"));
  return address;
}

bool host_within(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

}  // namespace vlk
