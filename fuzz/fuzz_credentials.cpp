// Feeds the bytes of a credentials file to the readers load_credentials uses
// once it has a file whole: the first byte picks the file (credentials.toml,
// Kaggle's access_token, Kaggle's kaggle.json), the rest is its text. Every
// key read must be valid UTF-8 (an access token trimmed and not blank). Each
// then goes out the ways a source sends a key (the Authorization header, a key
// header, a query pair) on a request whose exchange fails, and into `doctor`'s
// report: the failure texts and the report must be the same as for a key of
// other bytes, so no part of a key is ever echoed.
//
// credentials.toml reaches toml++ with stand-ins for the characters it cannot
// classify; they must never change how the file reads. Two checks: no entry
// holds a character beyond the BMP that the text neither holds nor spells
// with a \U escape (a stand-in that came back), and the text reads as it does
// with stand-ins of this file's own, characters of the BMP's private use
// area, whenever the text holds none of those (a file refused or misread).
//
// Only texts of key = string lines reach toml++ (lib/toml_string_lines), and
// that scan must agree with it both ways: a text the program reads holds as
// many entries as the scan counted lines, and a text toml++ itself reads as
// strings only is one the scan lets through. The second is asked of toml++
// directly, so only of texts too short between value terminators for its
// date scanner to step back past its history.
#include <cstddef>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "doctor/checks.hpp"
#include "lib/credentials.hpp"
#include "lib/json_parse.hpp"
#include "lib/text.hpp"
#include "lib/toml_checked.hpp"
#include "lib/toml_stand_ins.hpp"
#include "lib/toml_string_lines.hpp"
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

// The characters toml++ 3.3 cannot classify, in slots one after another.
struct Hole {
  char32_t first;
  char32_t last;
  constexpr char32_t size() const { return last - first + 1; }
};
constexpr Hole HOLES[] = {{0xA1, 0x499}, {0x2C5E, 0x3057}, {0xFB26, 0xFEFE}};
constexpr char32_t CLASSIFIED_IN_HOLE = 0x3000;
// This file's stand-ins: the private-use characters of the BMP from U+E000,
// one per slot.
constexpr char32_t OWN_FIRST = 0xE000;
constexpr char32_t OWN_END = OWN_FIRST + HOLES[0].size() + HOLES[1].size() + HOLES[2].size();

bool is_own_stand_in(char32_t c) { return c >= OWN_FIRST && c < OWN_END; }

char32_t to_own_stand_in(char32_t c) {
  if (c == CLASSIFIED_IN_HOLE) return c;
  char32_t slot = 0;
  for (const Hole& hole : HOLES) {
    if (c >= hole.first && c <= hole.last) return OWN_FIRST + slot + (c - hole.first);
    slot += hole.size();
  }
  return c;
}

char32_t from_own_stand_in(char32_t c) {
  if (!is_own_stand_in(c)) return c;
  char32_t slot = c - OWN_FIRST;
  for (const Hole& hole : HOLES) {
    if (slot < hole.size()) return hole.first + slot;
    slot -= hole.size();
  }
  return c;
}

std::string each_character(std::string_view text, char32_t (*map)(char32_t)) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) vlk::append_utf8(out, map(vlk::decode_utf8(text, pos)));
  return out;
}

// The characters `text` holds, and those a \u or \U escape anywhere in it
// would spell.
std::set<char32_t> held_or_spelled(std::string_view text) {
  std::set<char32_t> characters;
  for (std::size_t pos = 0; pos < text.size();) characters.insert(vlk::decode_utf8(text, pos));
  for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at + 1)) {
    if (at + 1 == text.size() || (text[at + 1] != 'u' && text[at + 1] != 'U')) continue;
    const std::size_t digits = text[at + 1] == 'U' ? 8 : 4;
    if (text.size() - at - 2 < digits) continue;
    std::uint32_t value = 0;
    const char* first = text.data() + at + 2;
    const auto [end, error] = std::from_chars(first, first + digits, value, 16);
    if (error == std::errc{} && end == first + digits) characters.insert(value);
  }
  return characters;
}

void check_no_stand_in_came_back(const vlk::CredentialFileEntries& entries, const std::set<char32_t>& own) {
  for (const auto& [name, value] : entries)
    for (const std::string_view part : {std::string_view(name), std::string_view(value)})
      for (std::size_t pos = 0; pos < part.size();) {
        const char32_t c = vlk::decode_utf8(part, pos);
        check(c < 0x10000 || own.contains(c));
      }
}

// The entries read through this file's stand-ins, or nothing to compare
// with when the text holds or spells one of them itself.
std::optional<std::optional<vlk::CredentialFileEntries>> read_with_own_stand_ins(
    std::string_view text, const std::set<char32_t>& own) {
  if (own.lower_bound(OWN_FIRST) != own.lower_bound(OWN_END)) return std::nullopt;
  const auto entries = vlk::credentials_file_entries(each_character(text, to_own_stand_in));
  if (!entries) return std::optional<vlk::CredentialFileEntries>();
  vlk::CredentialFileEntries read;
  for (const auto& [name, value] : *entries)
    read.emplace(each_character(name, from_own_stand_in), each_character(value, from_own_stand_in));
  return std::optional(std::move(read));
}

// toml++ scans a value that is not a string at most up to the next value
// terminator, or across one space for a date and time, and steps back over
// what it scanned: within its history of 127 characters while no stretch
// between the terminators other than the space is longer.
bool toml_scan_stays_within_history(std::string_view text) {
  constexpr std::size_t LONGEST_STRETCH_BYTES = 120;
  std::size_t stretch = 0;
  for (const char c : text) {
    const bool terminator = c == '\t' || (c >= '\n' && c <= '\r') || c == ',' || c == ']' || c == '}' || c == '#';
    stretch = terminator ? 0 : stretch + 1;
    if (stretch > LONGEST_STRETCH_BYTES) return false;
  }
  return true;
}

// How many top-level strings toml++ reads valid UTF-8 `text` as (through the
// program's stand-ins), or nothing when it fails or reads anything else.
std::optional<std::size_t> tomlplusplus_string_count(std::string_view text) {
  const auto parser_text = vlk::TomlParserText::of(text);
  if (!parser_text) return std::nullopt;
  toml::table table;
  try {
    table = toml::parse(parser_text->text());
  } catch (...) {
    return std::nullopt;
  }
  for (const auto& [key, node] : table)
    if (!node.is_string()) return std::nullopt;
  return table.size();
}

void check_string_lines_agree(std::string_view text, const std::optional<vlk::CredentialFileEntries>& entries) {
  if (text.starts_with(vlk::UTF8_BYTE_ORDER_MARK)) text.remove_prefix(vlk::UTF8_BYTE_ORDER_MARK.size());
  const auto lines = vlk::toml_string_line_count(text);
  if (entries) check(lines == entries->size());
  if (!toml_scan_stays_within_history(text)) return;
  if (const auto read = tomlplusplus_string_count(text)) check(lines == read);
}

void read_credentials_toml(std::string_view text) {
  const auto entries = vlk::credentials_file_entries(text);
  if (!vlk::is_valid_utf8(text)) {
    check(!entries);
    return;
  }
  check_string_lines_agree(text, entries);
  const std::set<char32_t> own = held_or_spelled(text);
  if (const auto reference = read_with_own_stand_ins(text, own)) check(*reference == entries);
  if (!entries) return;
  check_no_stand_in_came_back(*entries, own);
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
