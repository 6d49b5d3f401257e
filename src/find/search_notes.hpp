// The warning lines after a search that say what the list lacks and why:
// sources that failed (with a key hint where a key may help), live sources
// that had nothing cached under --offline, catalogs still downloading, and
// the last failed download of a catalog. Each note is one `warn` line (or
// "warning" event). Reading the failure records deletes those that can never
// be read (not UTF-8, not an envelope with a text value); readable ones stay
// for the next `cache warm`.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "find/outcome.hpp"

namespace vlk {

// The ids joined by ", " when there are at most three, else "{n} sources".
std::string names_or_count(const std::vector<std::string_view>& names);

// "{n} {noun}" with "s" added unless n is 1 ("1 source", "5 sources").
std::string count_noun(std::size_t n, std::string_view noun);

// "{id} ({label}{key hint})" for a Failed outcome; the hint
// "; ${VAR} may lift it, see `{program} doctor`" only for a refused request
// of a row that takes a key.
std::string failure_item(const SourceOutcome& outcome, std::string_view program);

// The failure items of the outcomes that failed with anything but Offline,
// in outcome order.
std::vector<std::string> failure_items(const std::vector<SourceOutcome>& outcomes, std::string_view program);

// The ids of the NotWaited outcomes, in order.
std::vector<std::string_view> not_waited_names(const std::vector<SourceOutcome>& outcomes);

// The note lines in their order. `background`: a background download of the
// missing or expired catalogs is under way.
std::vector<std::string> search_note_lines(const std::vector<SourceOutcome>& outcomes, bool background,
                                           const std::filesystem::path& cache_dir, std::string_view program);

// Prints the note lines through `warn`.
void search_notes(const std::vector<SourceOutcome>& outcomes, bool background,
                  const std::filesystem::path& cache_dir);

}  // namespace vlk
