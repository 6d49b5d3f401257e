// How a finished search shows its list: the "velkaris-search/1" document
// (written member by member in its own order, unlike the program's other
// documents, whose keys come out sorted), tab-separated lines for pipelines,
// or a numbered list sized to the terminal; then one summary line on stderr,
// or a warning when nothing matched. stdout carries the list only.
//
// The render_* functions are pure; the write_* functions send their text to
// stdout through the colour-aware writer and return a failed write as an I/O
// error (a closed pipe among them).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "find/merged_result.hpp"
#include "find/outcome.hpp"
#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

inline constexpr const char* SEARCH_SCHEMA_ID = "velkaris-search/1";

// One chosen source as the search document reports it.
struct SourceSummary {
  std::string id;
  std::uint64_t elapsed_ms = 0;
  std::string status;          // status_label
  std::uint64_t results = 0;   // records before merging
  bool answered = false;
};

// Whole milliseconds, truncated.
std::uint64_t whole_ms(std::chrono::nanoseconds elapsed);

SourceSummary summarize_outcome(const SourceOutcome& outcome);

// The parts of the search document.
struct SearchDocument {
  std::string_view query;
  bool complete = true;
  const std::vector<MergedResult>& results;
  const std::vector<SourceSummary>& sources;
};

// The document as compact JSON, or indented by two spaces per level with
// one member or element per line when `pretty`. No trailing newline.
std::string render_search_json(const SearchDocument& document, bool pretty);

// The document plus "\n" on stdout; indented when stdout is a terminal.
Status write_search_json(ColorChoice color, const SearchDocument& document);


// The shortest decimal text that reads back as the same double ("1.0" for
// whole numbers); "null" for a value that is not finite.
std::string json_score_text(double score);

// The text cut to `width` characters, ending in "…" when it was longer
// (trailing white space before the ellipsis removed). No width: unchanged.
std::string truncate_ellipsis(std::string_view text, std::optional<std::uint64_t> width);

// "999 B", "1.0 KB", "1.5 MB", ..., at most "TB".
std::string format_size(std::uint64_t size_bytes);

// title, URL, source ids joined by ",", DOI, updated; tabs and line feeds in
// the title become spaces. Ends in "\n".
std::string render_plain_line(const MergedResult& result);

Status write_plain_results(ColorChoice color, const std::vector<MergedResult>& results);

// Layout of the numbered list, computed once per list.
struct TextLayout {
  std::size_t number_width = 1;                       // digits of the count shown
  std::string indent;                                 // number_width + 2 spaces
  std::optional<std::uint64_t> avail;                 // width left of the indent
  std::optional<std::uint64_t> description_width;     // avail kept within 40..80
};

// `terminal_columns` absent (stdout not a terminal) means nothing is cut.
TextLayout text_layout(std::size_t shown, std::optional<std::uint64_t> terminal_columns);

// The source ids, publisher, updated, size, licence and "doi:" parts joined
// with " | ".
std::string result_details(const MergedResult& result);

// One numbered block with its styles (stripped later unless colour is on)
// and the empty line that ends it. `link` is the URL as it should be shown.
std::string render_text_result(const MergedResult& result, std::size_t number, const TextLayout& layout,
                               std::string_view link);

Status write_text_results(ColorChoice color, const std::vector<MergedResult>& results);

// The closing line: a warning when the search matched nothing, else the
// summary for status_ok.
struct SummaryLine {
  bool warning = false;
  std::string message;
};

// "{answered} of {asked source(s)} answered[, {not waited} not waited for]"
std::string answered_part(const std::vector<SourceOutcome>& outcomes);

SummaryLine summary_line(std::string_view query, const std::vector<SourceOutcome>& outcomes, std::size_t total,
                         std::size_t shown);

void print_summary(std::string_view query, const std::vector<SourceOutcome>& outcomes, std::size_t total,
                   std::size_t shown);

}  // namespace vlk
