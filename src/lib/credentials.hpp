// The user's API keys, one per credential slot. For each slot the first of
// these that yields a key wins: its environment variable (trimmed, when not
// blank), its entry in "credentials.toml" in the configuration directory
// (exactly as written), and for Kaggle only Kaggle's own "access_token" or
// "kaggle.json". Every problem is silent: a slot whose sources fail has no
// key. A credentials file that is broken in any way, or holds anything but
// strings at its top level, counts as absent as a whole. Credential files
// that other users may read are reported in `loose_files`.
//
// Keys are secrets: nothing here prints, logs or caches them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/credential.hpp"
#include "lib/toml_strings.hpp"

namespace vlk {

enum class KeySlot : std::uint8_t {
  Huggingface = 0,
  Kaggle = 1,
  Datagov = 2,
  Github = 3,
  Fred = 4,
  Roboflow = 5,
  Datacommons = 6,
  Ncbi = 7,
};
inline constexpr std::size_t KEY_SLOT_COUNT = 8;

inline constexpr std::array<KeySlot, KEY_SLOT_COUNT> ALL_KEY_SLOTS = {
    KeySlot::Huggingface, KeySlot::Kaggle,   KeySlot::Datagov,     KeySlot::Github,
    KeySlot::Fred,        KeySlot::Roboflow, KeySlot::Datacommons, KeySlot::Ncbi};

// The environment variable of each slot, in slot order.
inline constexpr std::array<std::string_view, KEY_SLOT_COUNT> KEY_ENV_NAMES = {
    "HF_TOKEN",     "KAGGLE_API_TOKEN", "DATAGOV_API_KEY",     "GITHUB_TOKEN",
    "FRED_API_KEY", "ROBOFLOW_API_KEY", "DATACOMMONS_API_KEY", "NCBI_API_KEY"};

// The key of each slot in "credentials.toml", in slot order.
inline constexpr std::array<std::string_view, KEY_SLOT_COUNT> KEY_FILE_NAMES = {
    "huggingface", "kaggle", "datagov", "github", "fred", "roboflow", "datacommons", "ncbi"};

// Where each slot's key is handed out, in slot order.
inline constexpr std::array<std::string_view, KEY_SLOT_COUNT> KEY_SIGNUP_PAGES = {
    "https://huggingface.co/settings/tokens",
    "https://www.kaggle.com/settings",
    "https://api.data.gov/signup/",
    "https://github.com/settings/tokens",
    "https://fred.stlouisfed.org/docs/api/api_key.html",
    "https://app.roboflow.com/settings/api",
    "https://apikeys.datacommons.org",
    "https://www.ncbi.nlm.nih.gov/account/settings/"};

constexpr std::size_t slot_index(KeySlot slot) { return static_cast<std::size_t>(slot); }
constexpr std::string_view key_env_name(KeySlot slot) { return KEY_ENV_NAMES[slot_index(slot)]; }

// The environment variable a key came from.
struct EnvSource {
  std::string_view variable;  // one of KEY_ENV_NAMES
  bool operator==(const EnvSource&) const = default;
};
// The file a key came from: "credentials.toml", "access_token" or "kaggle.json".
struct FileSource {
  std::filesystem::path path;
  bool operator==(const FileSource&) const = default;
};
using CredentialSource = std::variant<EnvSource, FileSource>;

struct SlotKey {
  Credential credential;
  CredentialSource source;
};

struct Credentials {
  // Credential files readable or writable by group or others: the
  // credentials file (when it gave an entry) first, then the Kaggle file
  // that supplied the Kaggle key.
  std::vector<std::filesystem::path> loose_files;
  std::array<std::optional<SlotKey>, KEY_SLOT_COUNT> keys;

  // The slot's key, or nullptr when it has none.
  const SlotKey* find(KeySlot slot) const {
    const auto& key = keys[slot_index(slot)];
    return key ? &*key : nullptr;
  }
};

// Reads the environment, `config_dir`/credentials.toml and the Kaggle files
// (KAGGLE_CONFIG_DIR, else ~/.kaggle). Never fails.
Credentials load_credentials(const std::filesystem::path& config_dir);

// What each credential file's bytes hold, read as load_credentials reads the
// file once it has it whole; nothing where the file counts as absent.
using CredentialFileEntries = TomlStrings;
// The string entries of credentials.toml, keyed by their names; a value that
// is not a string makes the whole file count as absent.
std::optional<CredentialFileEntries> credentials_file_entries(std::string_view text);
// Kaggle's access_token: the whole file, trimmed, when not blank.
std::optional<BearerCredential> kaggle_access_token_key(std::string_view text);
// Kaggle's kaggle.json: its "username" and "key".
std::optional<BasicCredential> kaggle_json_key(std::string_view text);

}  // namespace vlk
