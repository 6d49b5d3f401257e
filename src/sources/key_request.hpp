// Putting the user's key on a request, as a key header or as a query pair.
// Either way the request is marked as carrying credentials: a rejection then
// reads as Unauthorized rather than Refused, and a redirect to another origin
// is not followed, so the key never travels beyond the source that asked for
// it. The key is the token, or the key part of a user-and-key credential.
#pragma once

#include <string_view>

#include "net/authorization.hpp"
#include "net/request.hpp"

namespace vlk {

// Appends the header (name, key) and marks the request credentialed.
Request with_key_header(Request request, std::string_view name, const Credential& credential);

// Appends the query pair (key name, key) and marks the request credentialed.
Request with_key_query(Request request, std::string_view name, const Credential& credential);

}  // namespace vlk
