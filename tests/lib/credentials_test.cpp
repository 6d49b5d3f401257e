#include "lib/credentials.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lib/unicode.hpp"
#include "support/output_capture.hpp"
#include "support/scratch_dir.hpp"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using output_testing::EnvScope;
using testing_support::ScratchDir;
using testing_support::write_file;

// A clean environment: no key variables, HOME inside a scratch directory,
// and helpers to lay out credential files with given permissions.
class CredentialsTest : public ::testing::Test {
 protected:
  CredentialsTest() {
    for (const auto name : KEY_ENV_NAMES) env_.set(std::string(name).c_str(), std::nullopt);
    env_.set("KAGGLE_CONFIG_DIR", std::nullopt).set("HOME", home().string());
  }

  fs::path config() const { return scratch_ / "config"; }
  fs::path home() const { return scratch_ / "home"; }
  fs::path toml() const { return config() / "credentials.toml"; }
  fs::path kaggle(const char* name) const { return home() / ".kaggle" / name; }
  fs::path scratch_kaggle() const { return scratch_ / "elsewhere"; }

  void put(const fs::path& path, std::string_view text, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    write_file(path, text);
    fs::permissions(path, mode);
  }
  void set_env(const char* name, std::optional<std::string> value) { env_.set(name, std::move(value)); }

  Credentials load() const { return load_credentials(config()); }

  static constexpr fs::perms LOOSE = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::others_read;  // 0644

 private:
  ScratchDir scratch_;
  EnvScope env_;
};

std::optional<std::string> bearer(const Credentials& credentials, KeySlot slot) {
  const SlotKey* key = credentials.find(slot);
  if (key == nullptr) return std::nullopt;
  const auto* token = std::get_if<BearerCredential>(&key->credential);
  return token != nullptr ? std::optional<std::string>(token->token) : std::nullopt;
}

int key_count(const Credentials& credentials) {
  int count = 0;
  for (const auto slot : ALL_KEY_SLOTS) count += credentials.find(slot) != nullptr;
  return count;
}

TEST(KeySlots, TablesFollowSlotOrder) {
  EXPECT_EQ(key_env_name(KeySlot::Huggingface), "HF_TOKEN");
  EXPECT_EQ(key_env_name(KeySlot::Kaggle), "KAGGLE_API_TOKEN");
  EXPECT_EQ(key_env_name(KeySlot::Ncbi), "NCBI_API_KEY");
  EXPECT_EQ(KEY_FILE_NAMES[slot_index(KeySlot::Datacommons)], "datacommons");
  static_assert(KEY_ENV_NAMES.size() == KEY_SLOT_COUNT && KEY_SIGNUP_PAGES.size() == KEY_SLOT_COUNT);
}

TEST_F(CredentialsTest, EnvironmentThenFileThenKaggleFiles) {
  put(toml(), "huggingface = \"hf-file\"\ngithub = \"gh-file\"\nfred = \"\"\nunused = \"x\"\n\"\" = \"y\"\n");
  set_env("HF_TOKEN", "  hf-env\t");
  set_env("GITHUB_TOKEN", " \xC2\xA0 ");  // blank counts as unset
  set_env("NCBI_API_KEY", "ncbi-env");
  const Credentials credentials = load();

  EXPECT_EQ(bearer(credentials, KeySlot::Huggingface), "hf-env");
  EXPECT_EQ(credentials.find(KeySlot::Huggingface)->source, CredentialSource(EnvSource{"HF_TOKEN"}));
  EXPECT_EQ(bearer(credentials, KeySlot::Github), "gh-file");
  EXPECT_EQ(credentials.find(KeySlot::Github)->source, CredentialSource(FileSource{toml()}));
  EXPECT_EQ(bearer(credentials, KeySlot::Fred), "");  // an empty string is a key too
  EXPECT_EQ(bearer(credentials, KeySlot::Ncbi), "ncbi-env");
  EXPECT_EQ(key_count(credentials), 4);
  EXPECT_TRUE(credentials.loose_files.empty());
}

TEST_F(CredentialsTest, FileValuesAreTakenExactlyAsWritten) {
  put(toml(), "\xEF\xBB\xBF" "datagov = \"  spaced key \"\nroboflow = 'literal\\n'\n# comment\n");
  const Credentials credentials = load();
  EXPECT_EQ(bearer(credentials, KeySlot::Datagov), "  spaced key ");
  EXPECT_EQ(bearer(credentials, KeySlot::Roboflow), "literal\\n");
}

TEST_F(CredentialsTest, AnyBrokenOrNonStringFileCountsAsAbsentWhole) {
  const std::string deep = "a = " + std::string(5000, '[') + std::string(5000, ']') + "\n";
  const std::string cases[] = {
      "github = \"ok\"\ncount = 3\n",
      "github = \"ok\"\nflag = true\n",
      "github = \"ok\"\nratio = 1.5\n",
      "github = \"ok\"\nwhen = 1979-05-27\n",
      "github = \"ok\"\nlist = [\"a\"]\n",
      "github = \"ok\"\ninline = { a = \"b\" }\n",
      "github = \"ok\"\n[section]\nfred = \"x\"\n",
      "github = \"ok\"\ndotted.key = \"x\"\n",
      "github = \"ok\"\ngithub = \"again\"\n",
      "github = \"ok\"\nbroken = \n",
      "github = \"unterminated\n",
      "github = \"ok\"\nhuge = 99999999999999999999999999\n",
      "github = \"not utf-8 \xFF\"\n",
      "github = \"ok\"\n" + deep,
      "github = \"ok\"\n[\x14",  // a control character where a table's name starts
      // Date-like values that toml++ reads ahead on past the 127 characters
      // it can step back over (underscores count towards how far it read, not
      // towards the value), failing a check inside a function that may not throw.
      "a=1979-05-2" + std::string(115, '_') + "7 12",
      "a=1979-05-2" + std::string(116, '_') + "7 12\n",
      "github = \"ok\"\na=1979-05-2" + std::string(117, '_') + "7 12",
      "github = \"ok\"\nkey = 1_9_7_9-0_5-2_7" + std::string(110, '_') + " 12:00\n",
      "github = \"ok\"\nlist = [1979-05-2" + std::string(115, '_') + "7 12]\n",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    put(toml(), text, LOOSE);
    const Credentials credentials = load();
    EXPECT_EQ(key_count(credentials), 0);
    EXPECT_TRUE(credentials.loose_files.empty());
  }
}

// A huge file where the credentials belong is not read into memory; it
// counts as absent, like one that does not parse.
TEST_F(CredentialsTest, OversizedFileCountsAsAbsentWithoutBeingRead) {
  put(toml(), "github = \"ok\"\n");
  EXPECT_EQ(key_count(load()), 1);
  fs::resize_file(toml(), std::uint64_t{1} << 30);  // sparse: the key line, then zero bytes
  EXPECT_EQ(key_count(load()), 0);
}

TEST_F(CredentialsTest, LooseFileListedOnlyWhenItGaveAnEntry) {
  for (const auto name : KEY_ENV_NAMES) set_env(std::string(name).c_str(), "from-env");
  const struct {
    const char* name;
    std::string text;
    fs::perms mode;
    bool loose;
  } cases[] = {
      {"0644 with an entry, every key from the environment", "github = \"x\"\n", LOOSE, true},
      {"0600 with an entry", "github = \"x\"\n", fs::perms::owner_read | fs::perms::owner_write, false},
      {"0604 with an entry", "other = \"x\"\n", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
       true},
      {"0644 but empty", "", LOOSE, false},
      {"0644 with only comments", "# nothing\n", LOOSE, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(toml(), c.text, c.mode);
    const Credentials credentials = load();
    EXPECT_EQ(credentials.loose_files, c.loose ? std::vector<fs::path>{toml()} : std::vector<fs::path>{});
  }
}

TEST_F(CredentialsTest, KaggleFilesOnlyWhenNothingElseHoldsTheKaggleKey) {
  put(kaggle("access_token"), "  kaggle-token \n", LOOSE);

  set_env("KAGGLE_API_TOKEN", "env-token");
  Credentials credentials = load();
  EXPECT_EQ(bearer(credentials, KeySlot::Kaggle), "env-token");
  EXPECT_TRUE(credentials.loose_files.empty()) << "the Kaggle file is not examined";

  set_env("KAGGLE_API_TOKEN", std::nullopt);
  put(toml(), "kaggle = \"file-token\"\n");
  credentials = load();
  EXPECT_EQ(bearer(credentials, KeySlot::Kaggle), "file-token");
  EXPECT_TRUE(credentials.loose_files.empty());

  put(toml(), "github = \"x\"\n", LOOSE);
  credentials = load();
  EXPECT_EQ(bearer(credentials, KeySlot::Kaggle), "kaggle-token");
  EXPECT_EQ(credentials.find(KeySlot::Kaggle)->source, CredentialSource(FileSource{kaggle("access_token")}));
  EXPECT_EQ(credentials.loose_files, (std::vector<fs::path>{toml(), kaggle("access_token")}));
}

TEST_F(CredentialsTest, KaggleAccessTokenThenKaggleJson) {
  const auto basic = [](const Credentials& credentials) -> std::optional<BasicCredential> {
    const SlotKey* key = credentials.find(KeySlot::Kaggle);
    if (key == nullptr) return std::nullopt;
    const auto* pair = std::get_if<BasicCredential>(&key->credential);
    return pair != nullptr ? std::optional<BasicCredential>(*pair) : std::nullopt;
  };
  put(kaggle("access_token"), "\n");  // only a line break: skipped
  const struct {
    const char* name;
    std::string json;
    std::optional<BasicCredential> expected;
  } cases[] = {
      {"username and key", R"({"username":"ann","key":" k1 ","extra":1})", BasicCredential{"ann", " k1 "}},
      {"key is a number", R"({"username":"ann","key":12345})", std::nullopt},
      {"username missing", R"({"key":"k"})", std::nullopt},
      {"not an object", R"(["ann","k"])", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{\"username\":\"ann\",\"key\":\"k\"}", std::nullopt},
      {"truncated", R"({"username":"ann","key":"k")", std::nullopt},
      {"invalid UTF-8", "{\"username\":\"a\xFF\",\"key\":\"k\"}", std::nullopt},
      {"deep nesting", R"({"username":"a","key":"k","x":)" + std::string(3000, '[') + std::string(3000, ']') + "}",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(kaggle("kaggle.json"), c.json);
    const Credentials credentials = load();
    EXPECT_EQ(basic(credentials), c.expected);
    if (c.expected) {
      EXPECT_EQ(credentials.find(KeySlot::Kaggle)->source, CredentialSource(FileSource{kaggle("kaggle.json")}));
    }
  }
}

TEST_F(CredentialsTest, KaggleConfigDirTrimmedAndBlankMeansHome) {
  put(kaggle("access_token"), "home-token");
  put(scratch_kaggle() / "access_token", "configured-token");

  set_env("KAGGLE_CONFIG_DIR", " \t ");
  EXPECT_EQ(bearer(load(), KeySlot::Kaggle), "home-token");
  set_env("KAGGLE_CONFIG_DIR", "  " + scratch_kaggle().string() + "\n");
  EXPECT_EQ(bearer(load(), KeySlot::Kaggle), "configured-token");
}

// The text of the characters `chars`, in UTF-8.
std::string utf8(std::u32string_view chars) {
  std::string text;
  for (const char32_t c : chars) append_utf8(text, c);
  return text;
}

// toml++ 3.3 reaches undefined behaviour when it asks whether some non-ASCII
// characters are white space (U+00A1..U+0499, U+2C5E..U+3057 but U+3000,
// U+FB26..U+FEFE), which it does between tokens and in parts of multi-line
// strings. Such a character outside a string makes the file absent, as any
// broken file; inside strings and comments it is kept as written, whatever
// characters beyond the BMP the file holds or spells beside it.
TEST(CredentialsFileEntries, CharactersTomlPlusPlusCannotClassifyAreReadSafely) {
  using Entries = CredentialFileEntries;
  const struct {
    const char* name;
    std::string text;
    std::optional<Entries> expected;
  } cases[] = {
      {"after a string value", utf8(U"github = \"x\"é\n"), std::nullopt},
      {"after a number", utf8(U"a = 18ѵ\n"), std::nullopt},
      {"before a key", utf8(U"é = \"x\"\n"), std::nullopt},
      {"on a line of its own", utf8(U"github = \"x\"\n、\n"), std::nullopt},
      {"in strings, keys and comments", utf8(U"github = \"café ѵ\" # clé\n\"clé\" = 'x\uFB26'\n"),
       Entries{{"github", utf8(U"café ѵ")}, {utf8(U"clé"), utf8(U"x\uFB26")}}},
      {"after a line-ending backslash", utf8(U"a = \"\"\"x\\\n  éy\"\"\"\n"), Entries{{"a", utf8(U"xéy")}}},
      {"escaped and written", utf8(U"a = \"\\u00e9é\"\n"), Entries{{"a", utf8(U"éé")}}},
      {"a private-use character of plane 15 alone", utf8(U"a = \"\\U000F0000\U000F0001\"\n"),
       Entries{{"a", utf8(U"\U000F0000\U000F0001")}}},
      // Characters beyond the BMP, written or spelled, beside one that needs a stand-in.
      {"a comment in Cyrillic, a private-use character written",
       utf8(U"# Ключ API\ngithub = \"tok\"\nhuggingface = \"hf_\U000F0080\"\n"),
       Entries{{"github", "tok"}, {"huggingface", utf8(U"hf_\U000F0080")}}},
      {"an escape in a comment", utf8(U"github = \"tok\" # café, see \\U0010FFFF\n"), Entries{{"github", "tok"}}},
      {"an escape cut short in a literal string", utf8(U"github = 'C:\\U0010 café'\n"),
       Entries{{"github", utf8(U"C:\\U0010 café")}}},
      {"a written private-use character of plane 15", utf8(U"a = \"é\U000F0000\"\n"),
       Entries{{"a", utf8(U"é\U000F0000")}}},
      {"an escaped private-use character of plane 16", utf8(U"a = \"é\\U00100000\"\n"),
       Entries{{"a", utf8(U"é\U00100000")}}},
      {"lower-case hex digits, in a key", utf8(U"\"\\U000f0000\" = \"é\\U000f0001\U000F0002\"\n"),
       Entries{{utf8(U"\U000F0000"), utf8(U"é\U000F0001\U000F0002")}}},
      {"an escaped backslash before U", utf8(U"a = \"\\\\U000F0000 é\"\nb = \"\U000F0000\"\n"),
       Entries{{"a", utf8(U"\\U000F0000 é")}, {"b", utf8(U"\U000F0000")}}},
      {"emoji and a character of the last hole", utf8(U"a = \"\U0001F600ﺀ\\U0001F601\"\n"),
       Entries{{"a", utf8(U"\U0001F600ﺀ\U0001F601")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(credentials_file_entries(c.text), c.expected);
  }
}

// Over half a megabyte holding every character of planes 15 and 16: the
// stand-ins move on to the characters below them.
TEST(CredentialsFileEntries, AFileHoldingEveryPrivateUseCharacterBeyondTheBmpReadsBack) {
  std::u32string planes_15_and_16;
  for (char32_t c = 0xF0000; c <= 0x10FFFF; ++c) planes_15_and_16 += c;
  const std::string all = utf8(planes_15_and_16);
  const std::string text = "a = \"" + all + "\"\n# " + utf8(U"café") + "\nb = '" + utf8(U"ﻼ ѵ") + "'\n";
  EXPECT_EQ(credentials_file_entries(text), (CredentialFileEntries{{"a", all}, {"b", utf8(U"ﻼ ѵ")}}));
}

TEST(CredentialsFileEntries, EveryCharacterOfTheHolesReadsBackInEveryKindOfString) {
  std::string all;
  for (const auto& [first, last] : {std::pair<char32_t, char32_t>{0xA1, 0x499}, {0x2C5E, 0x3057}, {0xFB26, 0xFEFE}})
    for (char32_t c = first; c <= last; ++c) append_utf8(all, c);
  const std::string text = "basic = \"" + all + "\"\nliteral = '" + all + "'\nmulti = \"\"\"\n" + all + "\"\"\"\n# " +
                           all + "\n\"" + all + "\" = ''\n";
  EXPECT_EQ(credentials_file_entries(text), (CredentialFileEntries{
                                                {"basic", all}, {"literal", all}, {"multi", all}, {all, ""}}));
}

}  // namespace
}  // namespace vlk
