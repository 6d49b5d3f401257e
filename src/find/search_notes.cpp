/*
 * Builds the warning lines printed after a search from the per-source outcomes and the cache's
 * download failure records. search_note_lines always gathers the failed, offline and downloading
 * notes in that order, dropping each that has nothing to say, then appends one line per relevant
 * catalog failure record. search_notes sends each line through warn. The public phrasing helpers
 * (count_noun, names_or_count, failure_items, not_waited_names) are shared with the command and
 * output code so that counts and id lists read the same everywhere.
 */
#include "find/search_notes.hpp"

#include <fmt/format.h>

#include "cache/store.hpp"
#include "output/status.hpp"
#include "output/terminal.hpp"

namespace vlk {
namespace {

using Kind = SourceStatus::Kind;

// error() is dereferenced only after the kind is known to be Failed.
bool failed_with(const SourceOutcome& outcome, FetchError::Kind error_kind) {
  return outcome.status.kind() == Kind::Failed && outcome.status.error()->kind() == error_kind;
}

// Returns an empty string unless the request was refused and the row takes a key. In that case
// failure_item closes right after the status label.
std::string key_hint(const SourceOutcome& outcome, std::string_view program) {
  const FetchError* error = outcome.status.error();
  if (error == nullptr || error->kind() != FetchError::Kind::Refused) return {};
  if (outcome.spec->key_need == KeyNeed::None) return {};
  return fmt::format("; ${} may lift it, see `{} doctor`", key_env_name(outcome.spec->key_slot), program);
}

// Gives one line for all failing sources, for example "no answer from a (label), b (label; $VAR
// may lift it, ...)".
std::optional<std::string> failed_note(const std::vector<SourceOutcome>& outcomes, std::string_view program) {
  const std::vector<std::string> items = failure_items(outcomes, program);
  if (items.empty()) return std::nullopt;
  return fmt::format("no answer from {}", fmt::join(items, ", "));
}

// Counts only the failures of kind Offline, which failure_items leaves out, so each source is
// reported by exactly one of the two notes.
std::optional<std::string> offline_note(const std::vector<SourceOutcome>& outcomes) {
  std::size_t misses = 0;
  for (const auto& outcome : outcomes)
    if (failed_with(outcome, FetchError::Kind::Offline)) ++misses;
  if (misses == 0) return std::nullopt;
  return fmt::format("{} had nothing cached (--offline)", count_noun(misses, "source"));
}

// Agrees in number with the count: one id gives "x was still downloading its catalog", several
// give "were ... their catalogs". The advice depends on whether the background download started.
std::optional<std::string> downloading_note(const std::vector<SourceOutcome>& outcomes, bool background) {
  std::vector<std::string_view> ids;
  for (const auto& outcome : outcomes)
    if (outcome.status.kind() == Kind::Downloading) ids.push_back(outcome.spec->id);
  if (ids.empty()) return std::nullopt;
  const bool one = ids.size() == 1;
  const std::string outlook = background ? std::string("the download goes on in the background for the next search")
                                         : fmt::format("`velkaris cache warm` fetches {} once", one ? "it" : "them");
  return fmt::format("{} {} still downloading {}; {}", names_or_count(ids), one ? "was" : "were",
                     one ? "its catalog" : "their catalogs", outlook);
}

// Reads every catalog row's failure record (deleting unreadable ones) and
// explains the records of catalogs that are still missing or expired.
void append_download_failure_notes(const std::vector<SourceOutcome>& outcomes, const std::filesystem::path& cache_dir,
                                   std::vector<std::string>& lines) {
  // Rows that are not catalog sources are skipped. A record is read for every catalog row, but a
  // line is written only for ExpiredCatalog and Downloading outcomes.
  for (const auto& outcome : outcomes) {
    if (!is_catalog_source(*outcome.spec)) continue;
    const std::optional<std::string> record = cache_read_failure(cache_dir, outcome.spec->id);
    if (!record) continue;
    if (outcome.status.kind() == Kind::ExpiredCatalog) {
      lines.push_back(fmt::format("{} was searched from an expired catalog; its last download failed ({})",
                                  outcome.spec->id, *record));
    } else if (outcome.status.kind() == Kind::Downloading) {
      lines.push_back(
          fmt::format("{} has no catalog yet; its last download failed ({})", outcome.spec->id, *record));
    }
  }
}

}  // namespace

// Zero takes the plural: count_noun(0, "source") gives "0 sources".
std::string count_noun(std::size_t n, std::string_view noun) {
  return n == 1 ? fmt::format("1 {}", noun) : fmt::format("{} {}s", n, noun);
}

// The count form always says "sources"; for example, four ids give "4 sources".
std::string names_or_count(const std::vector<std::string_view>& names) {
  if (names.size() <= 3) return fmt::format("{}", fmt::join(names, ", "));
  return fmt::format("{} {}s", names.size(), "source");
}

std::string failure_item(const SourceOutcome& outcome, std::string_view program) {
  return fmt::format("{} ({}{})", outcome.spec->id, status_label(outcome.status), key_hint(outcome, program));
}

std::vector<std::string> failure_items(const std::vector<SourceOutcome>& outcomes, std::string_view program) {
  std::vector<std::string> items;
  for (const auto& outcome : outcomes) {
    // Offline failures are left to offline_note.
    if (outcome.status.kind() != Kind::Failed || failed_with(outcome, FetchError::Kind::Offline)) continue;
    items.push_back(failure_item(outcome, program));
  }
  return items;
}

std::vector<std::string_view> not_waited_names(const std::vector<SourceOutcome>& outcomes) {
  std::vector<std::string_view> names;
  for (const auto& outcome : outcomes)
    if (outcome.status.kind() == Kind::NotWaited) names.push_back(outcome.spec->id);
  return names;
}

std::vector<std::string> search_note_lines(const std::vector<SourceOutcome>& outcomes, bool background,
                                           const std::filesystem::path& cache_dir, std::string_view program) {
  std::vector<std::string> lines;
  // The braced list fixes the order: failed, offline, downloading.
  for (auto note : {failed_note(outcomes, program), offline_note(outcomes), downloading_note(outcomes, background)})
    if (note) lines.push_back(std::move(*note));
  append_download_failure_notes(outcomes, cache_dir, lines);
  return lines;
}

void search_notes(const std::vector<SourceOutcome>& outcomes, bool background,
                  const std::filesystem::path& cache_dir) {
  for (auto& line : search_note_lines(outcomes, background, cache_dir, program_name())) warn(std::move(line));
}

}  // namespace vlk
