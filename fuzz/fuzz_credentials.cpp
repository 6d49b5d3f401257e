// Feeds the bytes of a credentials file to the readers load_credentials uses
// once it has a file whole: the first byte picks the file (credentials.toml,
// Kaggle's access_token, Kaggle's kaggle.json), the rest is its text. Every
// key read must be valid UTF-8 (an access token trimmed and not blank). Each
// then goes out the ways a source sends a key (the Authorization header, a key
// header, a query pair) on a request whose exchange fails, and into `doctor`'s
// report: the failure texts and the report must be the same as for a key of
// other bytes, so no part of a key is ever echoed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doctor/checks.hpp"
#include "lib/credentials.hpp"
#include "lib/json_parse.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"
#include "net/authorization.hpp"
#include "net/send.hpp"
#include "sources/key_request.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Every exchange fails the way an unreachable host does.
class FailingTransport : public vlk::Transport {
 public:
  std::expected<vlk::Response, vlk::ClientError> perform(const vlk::WireRequest&, const vlk::HeadCheck&) override {
    return std::unexpected(vlk::ClientError{vlk::ClientErrorKind::Other, "Could not connect to server"});
  }
};

const vlk::Agent& failing_agent() {
  static const vlk::Agent agent(std::make_shared<FailingTransport>(), [](std::chrono::milliseconds) {});
  return agent;
}

// The same text with every byte but those the header check looks for
// (line breaks and NUL) replaced, so it is refused or sent alike.
std::string masked(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch != '\r' && ch != '\n' && ch != '\0') ch = 'k';
  return out;
}

vlk::Credential masked(const vlk::Credential& credential) {
  if (const auto* bearer = std::get_if<vlk::BearerCredential>(&credential))
    return vlk::BearerCredential{masked(bearer->token)};
  const auto& basic = std::get<vlk::BasicCredential>(credential);
  return vlk::BasicCredential{masked(basic.user), masked(basic.key)};
}

std::string failure_text(const vlk::Request& request) {
  const vlk::Attempt attempt = vlk::execute(request);
  const auto* failed = std::get_if<vlk::Attempt::Failed>(&attempt.outcome);
  check(failed != nullptr);  // the transport answers nothing
  return failed->error.fmt() + "\n" + failed->error.fmt_debug();
}

// Everything the program may print about a request carrying this key.
std::string what_is_shown(const vlk::Credential& credential) {
  const auto base = [] { return vlk::Request::from_default(failing_agent(), "https://example.org/api"); };
  std::string shown = failure_text(base().authorization(vlk::authorization_value(credential)));
  shown += failure_text(vlk::with_key_header(base(), "X-Api-Key", credential));
  shown += failure_text(vlk::with_key_query(base(), "api_key", credential));

  vlk::Credentials credentials;
  credentials.keys[vlk::slot_index(vlk::KeySlot::Kaggle)] =
      vlk::SlotKey{credential, vlk::FileSource{"/home/u/.kaggle/kaggle.json"}};
  vlk::DoctorFacts facts;
  facts.credentials = &credentials;
  facts.registry = vlk::SOURCE_REGISTRY;
  shown += vlk::dump_json(vlk::doctor_document(vlk::doctor_checks(facts)));
  return shown;
}

void check_not_echoed(const vlk::Credential& credential) {
  check(what_is_shown(credential) == what_is_shown(masked(credential)));
}

void read_credentials_toml(std::string_view text) {
  const auto entries = vlk::credentials_file_entries(text);
  if (!entries) return;
  check(vlk::is_valid_utf8(text));
  std::size_t sent = 0;
  for (const auto& [name, value] : *entries) {
    check(vlk::is_valid_utf8(name) && vlk::is_valid_utf8(value));
    if (sent++ < 4) check_not_echoed(vlk::BearerCredential{value});
  }
}

void read_access_token(std::string_view text) {
  const auto key = vlk::kaggle_access_token_key(text);
  if (!key) return;
  check(!key->token.empty() && vlk::is_valid_utf8(key->token));
  check(vlk::trim_white_space(key->token) == key->token);
  check_not_echoed(*key);
}

void read_kaggle_json(std::string_view text) {
  const auto key = vlk::kaggle_json_key(text);
  if (!key) return;
  check(vlk::is_valid_utf8(key->user) && vlk::is_valid_utf8(key->key));
  check_not_echoed(*key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: read_credentials_toml(text); break;
    case 1: read_access_token(text); break;
    default: read_kaggle_json(text); break;
  }
  return 0;
}
