/*
 * Checks the doctor. doctor_checks turns a DoctorFacts snapshot into an ordered list of labelled
 * checks, and doctor_document and doctor_text render that one list as JSON and as terminal text.
 * The tests start from a machine where nothing exists yet, then add credentials, readable key
 * files or a full cache, and check the rows and verdicts that follow.
 */
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doctor/checks.hpp"
#include "doctor/report.hpp"
#include "output/color.hpp"
#include "support/scratch_dir.hpp"

namespace vlk {
namespace doctor_test {

// Two opt-in rows and one that is not: what the doctor lists of the
// registry, whatever rows it gains.
std::span<const SourceSpec> sample_registry() {
  // Each id is looked up and dereferenced, so each must be in the registry. The vector is static
  // so that the returned span stays valid after the call.
  static const std::vector<SourceSpec> rows{*find_source("zenodo"), *find_source("google"), *find_source("mendeley")};
  return rows;
}

}  // namespace doctor_test

namespace {

using doctor_test::sample_registry;
using testing_support::ScratchDir;

// Facts for a first run: no directory exists yet and the cache is empty under a 30,000,000-byte
// budget, which shows as "30.0 MB". Only a pointer to the credentials is kept, so they must
// outlive the facts.
DoctorFacts fresh_facts(const Credentials& credentials) {
  DoctorFacts facts;
  facts.config = {"/home/u/.config/velkaris", false};
  facts.cache = {"/home/u/.cache/velkaris", false};
  facts.state = {"/home/u/.local/state/velkaris", false};
  facts.credentials = &credentials;
  facts.registry = sample_registry();
  facts.cache_budget_bytes = 30'000'000;
  return facts;
}

// Only text ended by a newline makes a line. A trailing newline adds no empty entry, and any
// unterminated text after the last newline is dropped.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

TEST(DoctorChecks, AFreshMachineIsReadyInTheTableOrder) {
  const Credentials none;
  const auto checks = doctor_checks(fresh_facts(none));
  std::vector<std::string> labels;
  for (const Check& check : checks) labels.push_back(check.label);
  // Eight key rows and two opt-in rows, for google and mendeley but not zenodo, sit between the
  // machine checks and the cache row.
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "version", "config", "cache", "state", "color", "unicode", "key HF_TOKEN",
                        "key KAGGLE_API_TOKEN", "key DATAGOV_API_KEY", "key GITHUB_TOKEN", "key FRED_API_KEY",
                        "key ROBOFLOW_API_KEY", "key DATACOMMONS_API_KEY", "key NCBI_API_KEY", "opt-in google",
                        "opt-in mendeley", "cache use"}));
  EXPECT_TRUE(all_ok(checks));
  EXPECT_EQ(checks[0].detail, "0.9.0");
  EXPECT_EQ(checks[1].detail, "/home/u/.config/velkaris (not yet created)");
  EXPECT_EQ(checks[4].detail, "disabled (piped, or suppressed by the environment)");
  EXPECT_EQ(checks[5].detail, "enabled");
  EXPECT_EQ(checks[6].detail, "not set, get one at https://huggingface.co/settings/tokens");
  EXPECT_TRUE(checks[14].detail.starts_with("asked only with -s google: ")) << checks[14].detail;
  EXPECT_EQ(checks.back().detail, "0 files, 0 B of 30.0 MB");
}

TEST(DoctorChecks, KeysShowWhereTheyCameFromNeverTheirValue) {
  Credentials credentials;
  // Each key carries where it came from. The details name an environment variable as $NAME and a
  // file by its path.
  credentials.keys[slot_index(KeySlot::Huggingface)] = SlotKey{BearerCredential{"hf-secret"}, EnvSource{"HF_TOKEN"}};
  credentials.keys[slot_index(KeySlot::Github)] =
      SlotKey{BearerCredential{"gh-secret"}, FileSource{"/home/u/.config/velkaris/credentials.toml"}};
  credentials.keys[slot_index(KeySlot::Kaggle)] =
      SlotKey{BasicCredential{"user", "kg-secret"}, FileSource{"/home/u/.kaggle/kaggle.json"}};
  const auto checks = doctor_checks(fresh_facts(credentials));
  EXPECT_EQ(checks[6].detail, "set ($HF_TOKEN)");
  EXPECT_EQ(checks[7].detail, "set (/home/u/.kaggle/kaggle.json)");
  EXPECT_EQ(checks[9].detail, "set (/home/u/.config/velkaris/credentials.toml)");
  // Both renderings are searched together, so neither the JSON nor the text may carry a secret.
  const std::string dumped = doctor_document(checks).dump() + doctor_text(checks, false, {});
  for (const char* secret : {"hf-secret", "gh-secret", "kg-secret"}) EXPECT_EQ(dumped.find(secret), std::string::npos);
}

TEST(DoctorChecks, LooseKeyFilesAndAFullCacheAreNotes) {
  Credentials credentials;
  credentials.loose_files = {"/home/u/.config/velkaris/credentials.toml", "/home/u/.kaggle/access_token"};
  DoctorFacts facts = fresh_facts(credentials);
  facts.cache_files = 3;
  facts.cache_bytes = 1'000'001;
  facts.cache_budget_bytes = 1'000'000;
  const auto checks = doctor_checks(facts);
  // Each loose file adds a failing "key file" row right after the key rows, so 17 + 2 = 19 rows.
  ASSERT_EQ(checks.size(), 19u);
  EXPECT_EQ(checks[14].label, "key file");
  EXPECT_EQ(checks[14].detail, "/home/u/.config/velkaris/credentials.toml is readable by other users; run chmod 600 on it");
  EXPECT_FALSE(checks[14].ok);
  EXPECT_EQ(checks[15].detail, "/home/u/.kaggle/access_token is readable by other users; run chmod 600 on it");
  // 1,000,001 bytes against a 1,000,000-byte budget rounds to 1.0 MB on both sides and still
  // fails, since only going over the budget counts.
  EXPECT_EQ(checks.back().detail, "3 files, 1.0 MB of 1.0 MB");
  EXPECT_FALSE(checks.back().ok);
  EXPECT_FALSE(all_ok(checks));

  facts.cache_bytes = 1'000'000;  // exactly the budget is fine
  EXPECT_TRUE(doctor_checks(facts).back().ok);
}

TEST(DoctorChecks, DirectoryStateFollowsLinksAndCreatesNothing) {
  ScratchDir dir;
  EXPECT_TRUE(dir_state(dir.path()).exists);
  EXPECT_FALSE(dir_state(dir / "missing").exists);
  // A dangling link reports no directory, and checking it does not create its target.
  std::filesystem::create_symlink(dir / "missing", dir / "dangling");
  EXPECT_FALSE(dir_state(dir / "dangling").exists);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(DoctorDocument, KeysAndReadiness) {
  Credentials credentials;
  credentials.loose_files = {"/k"};
  const auto checks = doctor_checks(fresh_facts(credentials));
  const auto document = doctor_document(checks);
  // The document's keys come out sorted, which puts "checks" first. The loose key file makes ready
  // false.
  EXPECT_EQ(document.dump().substr(0, 10), "{\"checks\":");
  EXPECT_EQ(document["name"], "velkaris");
  EXPECT_EQ(document["version"], "0.9.0");
  EXPECT_EQ(document["schema"], "velkaris-doctor/1");
  EXPECT_FALSE(document["ready"]);
  EXPECT_EQ(document["checks"].size(), checks.size());
  EXPECT_EQ(document["checks"][14], (nlohmann::json{{"detail", "/k is readable by other users; run chmod 600 on it"},
                                                    {"label", "key file"},
                                                    {"ok", false}}));
}

TEST(DoctorText, LayoutGlyphsAndVerdict) {
  Credentials credentials;
  credentials.loose_files = {"/k"};
  const auto checks = doctor_checks(fresh_facts(credentials));
  const auto lines = lines_of(strip_escapes(doctor_text(checks, true, {})));
  EXPECT_EQ(lines[0], "velkaris 0.9.0");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "  + version                  0.9.0");
  EXPECT_EQ(lines[16], "  ! key file                 /k is readable by other users; run chmod 600 on it");
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(), "Ready, with notes above.");

  const Credentials none;
  const std::string styled = doctor_text(doctor_checks(fresh_facts(none)), false, {});
  // With false the text carries color escapes and the glyphs ✓ and ⚠.
  EXPECT_EQ(styled.rfind("\x1b[1m\x1b[34mvelkaris 0.9.0\x1b[0m\n\n", 0), 0u);
  EXPECT_NE(styled.find("  \x1b[1m\x1b[32m\u2713\x1b[0m version                  \x1b[90m0.9.0\x1b[0m\n"),
            std::string::npos);
  EXPECT_TRUE(styled.ends_with("\n\x1b[1m\x1b[32mReady.\x1b[0m\n"));
}

TEST(DoctorText, DetailsWrapUnderTheLabelColumn) {
  EXPECT_EQ(detail_width(std::nullopt), std::nullopt);
  // A detail gets the terminal width less the 29-column indent, with a floor of 20: 60 gives 31,
  // while 48 and 10 both give 20. No width means no wrapping.
  EXPECT_EQ(detail_width(60), 31u);
  EXPECT_EQ(detail_width(48), 20u);
  EXPECT_EQ(detail_width(10), 20u);

  const std::vector<Check> checks{{"key file", "/a/very/long/path/that/is/one/word is readable by other users", false}};
  const auto lines = lines_of(strip_escapes(doctor_text(checks, false, 31)));
  // A word longer than the width stays whole on its line, and the rest wraps under the detail
  // column, 29 spaces in.
  EXPECT_EQ(lines[2], "  \u26A0 key file                 /a/very/long/path/that/is/one/word");
  EXPECT_EQ(lines[3], std::string(29, ' ') + "is readable by other users");
}

}  // namespace
}  // namespace vlk
