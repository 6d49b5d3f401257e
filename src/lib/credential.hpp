// The secret of one credential slot: a bearer token or a user with a key.
// Never printed, logged or written to the cache; net/authorization.hpp turns it
// into the Authorization header value.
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

}  // namespace vlk
