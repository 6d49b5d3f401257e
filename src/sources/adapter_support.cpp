/*
 * Helpers shared by the source adapters, defined out of line: finding an answer's item list,
 * getting a slot's credential or failing before any request, putting a credential in the
 * Authorization header, and telling which first-page failures a simplified query may retry.
 */
#include "sources/adapter_support.hpp"

#include "net/authorization.hpp"

namespace vlk {

std::expected<const nlohmann::json*, FetchError> list_at(const nlohmann::json& answer, std::string_view pointer,
                                                         std::string_view missing_text) {
  const nlohmann::json* items = json_find(answer, pointer);
  if (items == nullptr) return std::unexpected(FetchError::shape(std::string(missing_text)));
  return items;
}

std::expected<const Credential*, FetchError> required_key(const AdapterCtx& ctx, KeySlot slot) {
  const SlotKey* key = ctx.credentials.find(slot);
  // An empty slot becomes Unauthorized(401) here, so a source that requires a key fails without
  // sending anything.
  if (key == nullptr) return std::unexpected(FetchError::unauthorized(401));
  return &key->credential;
}

std::string_view key_text(const Credential& credential) {
  if (const auto* bearer = std::get_if<BearerCredential>(&credential)) return bearer->token;
  // Any credential that is not a bearer is read as BasicCredential; if the variant held another
  // alternative, std::get would throw std::bad_variant_access.
  return std::get<BasicCredential>(credential).key;
}

Request authorized(Request request, const Credential& credential) {
  request.authorization(authorization_value(credential));
  request.credentialed = true;
  return request;
}

Request authorized_when_keyed(Request request, const AdapterCtx& ctx, KeySlot slot) {
  const SlotKey* key = ctx.credentials.find(slot);
  // With no key the request goes out exactly as built, with no Authorization header and not marked
  // as credentialed.
  if (key == nullptr) return request;
  return authorized(std::move(request), key->credential);
}

bool json_text_is(const nlohmann::json& value, std::string_view pointer, std::string_view text) {
  const nlohmann::json* found = json_find(value, pointer);
  // A missing place, a number or any other non-string value all give false rather than a failure.
  return found != nullptr && found->is_string() && found->get_ref<const std::string&>() == text;
}

bool is_simplifiable_failure(const FetchError& error) {
  // Only Status failures qualify: a Status 404, or an error of any other kind, goes back to the
  // caller without a second request.
  return error.kind() == FetchError::Kind::Status && (error.number() == 400 || error.number() == 500);
}

}  // namespace vlk
