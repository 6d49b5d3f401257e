/*
 * Both helpers copy a credential's key text onto the request, one as a header and one as a query
 * pair, then mark the request credentialed.
 */
#include "sources/key_request.hpp"

#include "sources/adapter_support.hpp"

namespace vlk {

Request with_key_header(Request request, std::string_view name, const Credential& credential) {
  request.header(name, key_text(credential));
  request.credentialed = true;
  return request;
}

Request with_key_query(Request request, std::string_view name, const Credential& credential) {
  request.query(name, key_text(credential));
  request.credentialed = true;
  return request;
}

}  // namespace vlk
