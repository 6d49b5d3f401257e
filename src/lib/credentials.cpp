/*
 * Gathers API keys per slot. load_credentials reads credentials.toml once, then walks
 * ALL_KEY_SLOTS taking the environment variable, else the file entry, else (for Kaggle only)
 * Kaggle's own files. It records credential files with group or other permission bits. The text
 * parsers are public so that each file's rules can be applied to bytes already in hand.
 */
#include "lib/credentials.hpp"

#include <string>
#include <sys/stat.h>

#include "lib/dirs.hpp"
#include "lib/env.hpp"
#include "lib/file_read.hpp"
#include "lib/json_parse.hpp"
#include "lib/text.hpp"
#include "lib/toml_strings.hpp"
#include "lib/unicode.hpp"

namespace vlk {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view CREDENTIALS_FILE_NAME = "credentials.toml";

// Far above any real key file; a larger one counts as absent, like one that
// does not parse, rather than costing its size in memory.
constexpr std::uint64_t CREDENTIAL_FILE_MAX_BYTES = 1 << 20;

std::optional<std::string> read_credential_file(const fs::path& path) {
  auto text = read_regular_file(path, CREDENTIAL_FILE_MAX_BYTES);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Group or others may read, write or run the file (symbolic links followed).
bool is_loose(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  // 077 masks the group and other permission bits. A failing stat reports the file as not loose.
  return (info.st_mode & 077) != 0;
}

std::optional<fs::path> kaggle_dir() {
  // KAGGLE_CONFIG_DIR is used as given; otherwise ".kaggle" is joined under home with exactly one
  // "/".
  if (auto configured = env_nonempty("KAGGLE_CONFIG_DIR")) return fs::path(*configured);
  const auto home = home_directory();
  if (!home) return std::nullopt;
  std::string dir = *home;
  if (!dir.ends_with('/')) dir += '/';
  dir += ".kaggle";
  return fs::path(dir);
}

// The key of the Kaggle file `name` in `dir`, read by `read_key`.
template <class ReadKey>
std::optional<SlotKey> kaggle_file_key(const fs::path& dir, std::string_view name, ReadKey read_key) {
  fs::path path = dir / name;
  const auto text = read_credential_file(path);
  if (!text) return std::nullopt;
  auto key = read_key(*text);
  if (!key) return std::nullopt;
  return SlotKey{std::move(*key), FileSource{std::move(path)}};
}

std::optional<SlotKey> kaggle_files_key() {
  const auto dir = kaggle_dir();
  if (!dir) return std::nullopt;
  // access_token is tried first. If it is missing, too large, blank or ill-formed, kaggle.json is
  // read instead.
  if (auto token = kaggle_file_key(*dir, "access_token", kaggle_access_token_key)) return token;
  return kaggle_file_key(*dir, "kaggle.json", kaggle_json_key);
}

}  // namespace

std::optional<CredentialFileEntries> credentials_file_entries(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  // The byte-order mark is stripped only after the UTF-8 check has passed on the whole text.
  if (text.starts_with(UTF8_BYTE_ORDER_MARK)) text.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
  return toml_top_level_strings(text);
}

std::optional<BearerCredential> kaggle_access_token_key(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  const std::string_view token = trim_white_space(text);
  if (token.empty()) return std::nullopt;
  return BearerCredential{std::string(token)};
}

std::optional<BasicCredential> kaggle_json_key(std::string_view text) {
  // Kaggle's own tools write no byte-order mark; one there makes the file invalid JSON.
  if (!is_valid_utf8(text) || text.starts_with(UTF8_BYTE_ORDER_MARK)) return std::nullopt;
  const auto parsed = parse_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto username = parsed->find("username");
  const auto key = parsed->find("key");
  if (username == parsed->end() || key == parsed->end() || !username->is_string() || !key->is_string())
    return std::nullopt;
  return BasicCredential{username->get<std::string>(), key->get<std::string>()};
}

Credentials load_credentials(const fs::path& config_dir) {
  Credentials credentials;
  const fs::path file_path = config_dir / CREDENTIALS_FILE_NAME;
  CredentialFileEntries file_entries;
  const auto file_text = read_credential_file(file_path);
  // A file with no entries is treated like a missing one, so its permissions are checked only when
  // it actually supplies entries.
  if (auto entries = file_text ? credentials_file_entries(*file_text) : std::nullopt; entries && !entries->empty()) {
    file_entries = std::move(*entries);
    if (is_loose(file_path)) credentials.loose_files.push_back(file_path);
  }

  for (const KeySlot slot : ALL_KEY_SLOTS) {
    auto& key = credentials.keys[slot_index(slot)];
    const std::string_view variable = key_env_name(slot);
    if (auto value = env_nonempty(std::string(variable).c_str())) {
      key = SlotKey{BearerCredential{std::move(*value)}, EnvSource{variable}};
    } else if (const auto entry = file_entries.find(KEY_FILE_NAMES[slot_index(slot)]); entry != file_entries.end()) {
      key = SlotKey{BearerCredential{entry->second}, FileSource{file_path}};
    } else if (slot == KeySlot::Kaggle) {
      key = kaggle_files_key();
      // kaggle_file_key only ever builds a FileSource, so this std::get does not throw.
      if (key && is_loose(std::get<FileSource>(key->source).path))
        credentials.loose_files.push_back(std::get<FileSource>(key->source).path);
    }
  }
  return credentials;
}

}  // namespace vlk
