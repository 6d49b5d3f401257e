// The secret of one credential slot and the Authorization header value it
// becomes. Never printed, logged or written to the cache.
#pragma once

#include <string>
#include <variant>

namespace vlk {

struct BearerCredential {
  std::string token;
  bool operator==(const BearerCredential&) const = default;
};
struct BasicCredential {
  std::string user;
  std::string key;
  bool operator==(const BasicCredential&) const = default;
};
using Credential = std::variant<BearerCredential, BasicCredential>;

// "Bearer {token}" or "Basic " + base64("{user}:{key}").
std::string authorization_value(const Credential& credential);

}  // namespace vlk
