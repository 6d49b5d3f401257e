/*
 * Turns a DoctorFacts snapshot into the ordered list of doctor checks and into the JSON document;
 * only dir_state looks at the machine. The only checks that can be not ok are the loose key-file
 * lines and the cache check when stored bytes exceed the budget; all the others are informational.
 * all_ok decides both the text verdict and the document's ready field.
 */
#include "doctor/checks.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "build_info.hpp"
#include "cache/atomic_write.hpp"
#include "cli/surface.hpp"
#include "lib/human_size.hpp"

namespace vlk {
namespace {

constexpr std::string_view DOCTOR_SCHEMA_ID = "velkaris-doctor/1";

Check dir_check(std::string_view label, const DirState& dir) {
  // A directory not yet created is only reported, not flagged, so the check stays ok.
  return {std::string(label),
          fmt::format("{} ({})", display_path(dir.path), dir.exists ? "exists" : "not yet created"), true};
}

Check key_check(KeySlot slot, const Credentials& credentials) {
  const SlotKey* key = credentials.find(slot);
  // Only where a key came from is shown, never its value. An unset key points at the signup page
  // indexed by its slot.
  std::string detail = key ? fmt::format("set ({})", credential_source_text(key->source))
                           : fmt::format("not set, get one at {}", KEY_SIGNUP_PAGES[slot_index(slot)]);
  return {fmt::format("key {}", key_env_name(slot)), std::move(detail), true};
}

Check cache_use_check(const DoctorFacts& facts) {
  return {"cache use",
          fmt::format("{} files, {} of {}", facts.cache_files, human_size(facts.cache_bytes),
                      human_size(facts.cache_budget_bytes)),
          facts.cache_bytes <= facts.cache_budget_bytes};
}

}  // namespace

DirState dir_state(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overload makes a failed status, such as permission denied, count as not
  // existing instead of throwing.
  const auto status = std::filesystem::status(path, error);
  return {path, !error && std::filesystem::exists(status)};
}

std::string credential_source_text(const CredentialSource& source) {
  // Variables get a leading $, so HF_TOKEN becomes "$HF_TOKEN". Any other source is shown as its
  // file path.
  if (const auto* env = std::get_if<EnvSource>(&source)) return fmt::format("${}", env->variable);
  return display_path(std::get<FileSource>(source).path);
}

// This order is the order of the report lines and of the JSON checks array. facts.credentials is
// dereferenced without a test, so it must be set.
std::vector<Check> doctor_checks(const DoctorFacts& facts) {
  std::vector<Check> checks;
  checks.push_back({"version", PROGRAM_VERSION, true});
  checks.push_back(dir_check("config", facts.config));
  checks.push_back(dir_check("cache", facts.cache));
  checks.push_back(dir_check("state", facts.state));
  checks.push_back({"color", facts.stdout_color ? "enabled" : "disabled (piped, or suppressed by the environment)", true});
  checks.push_back({"unicode", facts.plain ? "ascii (--plain)" : "enabled", true});
  for (const KeySlot slot : ALL_KEY_SLOTS) checks.push_back(key_check(slot, *facts.credentials));
  for (const auto& path : facts.credentials->loose_files)
    checks.push_back(
        {"key file", fmt::format("{} is readable by other users; run chmod 600 on it", display_path(path)), false});
  // Only registry rows carrying an opt_in text produce a line, and that text becomes the
  // explanation after the id.
  for (const SourceSpec& row : facts.registry)
    if (row.opt_in) checks.push_back({fmt::format("opt-in {}", row.id), fmt::format("asked only with -s {}: {}", row.id, *row.opt_in), true});
  checks.push_back(cache_use_check(facts));
  return checks;
}

bool all_ok(std::span<const Check> checks) {
  return std::all_of(checks.begin(), checks.end(), [](const Check& check) { return check.ok; });
}

nlohmann::json doctor_document(std::span<const Check> checks) {
  nlohmann::json list = nlohmann::json::array();
  // Each check becomes an object with detail, label and ok. ready repeats all_ok, so an empty list
  // counts as ready.
  for (const Check& check : checks) list.push_back({{"detail", check.detail}, {"label", check.label}, {"ok", check.ok}});
  return {{"checks", std::move(list)}, {"name", PROGRAM_NAME}, {"ready", all_ok(checks)}, {"schema", DOCTOR_SCHEMA_ID},
          {"version", PROGRAM_VERSION}};
}

}  // namespace vlk
