// The Authorization header value a credential becomes.
#pragma once

#include <string>

#include "lib/credential.hpp"

namespace vlk {

// "Bearer {token}" or "Basic " + base64("{user}:{key}").
std::string authorization_value(const Credential& credential);

}  // namespace vlk
