/*
 * Renders the merged results in three forms and phrases the closing summary. The JSON document is
 * built by hand into one string, has its raw control characters escaped, and is optionally
 * indented. Plain output is one tab-separated line per result. Text output is a numbered block per
 * result, sized by text_layout from the terminal width. Both result writers stop at the first
 * failed write and return its status. summarize_outcome fills the JSON "sources" array, while
 * summary_line counts the outcomes directly.
 */
#include "find/search_output.hpp"

#include <charconv>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "find/search_notes.hpp"
#include "lib/json_parse.hpp"
#include "lib/unicode.hpp"
#include "output/color.hpp"
#include "output/status.hpp"
#include "output/stream.hpp"
#include "output/style.hpp"
#include "output/json_print.hpp"
#include "output/terminal.hpp"

namespace vlk {
namespace {

constexpr Style NUMBER_STYLE = Style{}.bold().fg(Color::Blue);
constexpr Style TITLE_STYLE = Style{}.bold();
constexpr Style DETAILS_STYLE = Style{}.fg(Color::BrightBlack);

// The description is truncated to the terminal's free width, clamped between 40 and 80 columns.
constexpr std::uint64_t DESCRIPTION_MIN_WIDTH = 40;
constexpr std::uint64_t DESCRIPTION_MAX_WIDTH = 80;

void append_result_json(std::string& out, const MergedResult& result) {
  write_dataset_json(result.dataset, out);
  // The dataset writer ends its object with '}', which is removed so that "sources" and "score"
  // can be added before a new closing brace.
  out.pop_back();  // the record's closing brace: its sources and score follow
  out.append(",\"sources\":[");
  for (std::size_t i = 0; i < result.sources.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_json_string(out, result.sources[i]);
  }
  out.append("],\"score\":");
  out.append(json_score_text(result.score));
  out.push_back('}');
}

void append_source_json(std::string& out, const SourceSummary& source) {
  out.append("{\"id\":");
  append_json_string(out, source.id);
  out.append(",\"status\":");
  append_json_string(out, source.status);
  fmt::format_to(std::back_inserter(out), ",\"answered\":{},\"results\":{},\"ms\":{}}}", source.answered,
                 source.results, source.elapsed_ms);
}

// DEL and the C1 controls need no escape in JSON, but the stdout writer
// removes raw control characters when colour is off; escaped, a query that
// holds them comes back byte for byte. They can only occur inside strings.
std::string escape_raw_controls(std::string text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = decode_utf8(text, pos);
    if (c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
      fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
    } else {
      out.append(text, start, pos - start);
    }
  }
  return out;
}

bool answered(const SourceOutcome& outcome) { return outcome.status.answered(); }

// Asked means every status except MissingKey and Resting, so failures and not-waited sources count
// as asked.
bool asked(const SourceOutcome& outcome) {
  const auto kind = outcome.status.kind();
  return kind != SourceStatus::Kind::MissingKey && kind != SourceStatus::Kind::Resting;
}

std::string join_ids(const std::vector<std::string>& ids, std::string_view separator) {
  return fmt::format("{}", fmt::join(ids, separator));
}

}  // namespace

std::uint64_t whole_ms(std::chrono::nanoseconds elapsed) {
  // A negative duration becomes 0. duration_cast truncates, so 1,999,999 ns gives 1 ms.
  if (elapsed.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

SourceSummary summarize_outcome(const SourceOutcome& outcome) {
  return SourceSummary{std::string(outcome.spec->id), whole_ms(outcome.elapsed), status_label(outcome.status),
                       outcome.datasets.size(), outcome.status.answered()};
}

std::string json_score_text(double score) {
  if (!std::isfinite(score)) return "null";
  char buffer[64];
  // to_chars without a precision writes the shortest text that reads back as the same double.
  const auto [end, ec] = std::to_chars(std::begin(buffer), std::end(buffer), score);
  if (ec != std::errc{}) return "null";
  std::string text(buffer, end);
  // A whole number still reads back as a float.
  if (text.find_first_of(".eE") == std::string::npos) text.append(".0");
  return text;
}

std::string render_search_json(const SearchDocument& document, bool pretty) {
  std::string out = "{\"schema\":";
  append_json_string(out, SEARCH_SCHEMA_ID);
  out.append(",\"query\":");
  append_json_string(out, document.query);
  out.append(document.complete ? ",\"complete\":true" : ",\"complete\":false");
  out.append(",\"results\":[");
  for (std::size_t i = 0; i < document.results.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_result_json(out, document.results[i]);
  }
  out.append("],\"sources\":[");
  for (std::size_t i = 0; i < document.sources.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_source_json(out, document.sources[i]);
  }
  out.append("]}");
  // The escape runs on the whole document. This is sound because, as noted above, such characters
  // can only occur inside strings.
  out = escape_raw_controls(std::move(out));
  return pretty ? indent_compact_json(out) : out;
}

Status write_search_json(ColorChoice color, const SearchDocument& document) {
  return print_json_text(color, render_search_json(document, false));
}

std::string truncate_ellipsis(std::string_view text, std::optional<std::uint64_t> width) {
  if (!width || count_chars(text) <= *width) return std::string(text);
  // For example, width 10 and a 15-character title keep 9 characters, drop the trailing spaces,
  // and add the ellipsis, so the text fits in 10.
  const std::size_t keep = *width == 0 ? 0 : static_cast<std::size_t>(*width - 1);
  std::string head(text.substr(0, byte_offset_of_char(text, keep)));
  // Drop trailing white space, one character at a time from the end.
  while (!head.empty()) {
    std::size_t start = head.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(head[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    if (!is_white_space(decode_utf8(head, pos))) break;
    head.resize(start);
  }
  head.append("\u2026");
  return head;
}

std::string format_size(std::uint64_t size_bytes) {
  if (size_bytes < 1000) return fmt::format("{} B", size_bytes);
  static constexpr const char* UNITS[] = {"KB", "MB", "GB", "TB"};
  // Units are powers of 1000; for example, 1,500,000 bytes gives 1500, which divides once more to
  // "1.5 MB". TB is the largest unit, so larger values keep growing in TB.
  double value = static_cast<double>(size_bytes) / 1000.0;
  std::size_t unit = 0;
  while (value >= 1000.0 && unit < 3) {
    value /= 1000.0;
    ++unit;
  }
  return fmt::format("{:.1f} {}", value, UNITS[unit]);
}

std::string render_plain_line(const MergedResult& result) {
  std::string title = result.dataset.title;
  // Tabs and newlines in the title are replaced so each record stays one line of five
  // tab-separated fields. A missing DOI or date becomes an empty field.
  for (char& c : title)
    if (c == '\t' || c == '\n') c = ' ';
  const Dataset& d = result.dataset;
  return fmt::format("{}\t{}\t{}\t{}\t{}\n", title, d.url, join_ids(result.sources, ","), d.doi.value_or(""),
                     d.updated.value_or(""));
}

Status write_plain_results(ColorChoice color, const std::vector<MergedResult>& results) {
  const ColorWriter writer = color_writer(StdStream::Stdout, color);
  for (const auto& result : results)
    if (auto written = writer.write(render_plain_line(result)); !written) return written;
  return {};
}

TextLayout text_layout(std::size_t shown, std::optional<std::uint64_t> terminal_columns) {
  TextLayout layout;
  // The number column is as wide as the largest number; for example, 12 results give width 2 and a
  // four-space indent.
  layout.number_width = fmt::formatted_size("{}", shown);
  layout.indent.assign(layout.number_width + 2, ' ');
  if (terminal_columns) {
    const std::uint64_t used = layout.number_width + 2;
    const std::uint64_t avail = *terminal_columns > used ? *terminal_columns - used : 0;
    layout.avail = avail;
    // For example, 100 columns leave 96 free and an 80-column description; 30 columns leave 26
    // free but a 40-column description. With no known width, both stay at TextLayout's defaults.
    layout.description_width = std::min(std::max(avail, DESCRIPTION_MIN_WIDTH), DESCRIPTION_MAX_WIDTH);
  }
  return layout;
}

std::string result_details(const MergedResult& result) {
  const Dataset& d = result.dataset;
  // The source ids always come first, then each dataset field that is present, all joined by " |
  // ".
  std::vector<std::string> parts{join_ids(result.sources, ", ")};
  if (d.publisher) parts.push_back(*d.publisher);
  if (d.updated) parts.push_back(*d.updated);
  if (d.size_bytes) parts.push_back(format_size(*d.size_bytes));
  if (d.license) parts.push_back(*d.license);
  if (d.doi) parts.push_back(fmt::format("doi:{}", *d.doi));
  return join_ids(parts, " | ");
}

std::string render_text_result(const MergedResult& result, std::size_t number, const TextLayout& layout,
                               std::string_view link) {
  // The block has a right-aligned number and the title, the link line, the details line, an
  // optional description, and a blank separator line.
  std::string out = fmt::format("{}{:>{}}{}  {}{}{}\n", NUMBER_STYLE.render(), number, layout.number_width,
                                NUMBER_STYLE.render_reset(), TITLE_STYLE.render(),
                                truncate_ellipsis(result.dataset.title, layout.avail), TITLE_STYLE.render_reset());
  fmt::format_to(std::back_inserter(out), "{}{}\n", layout.indent, link);
  fmt::format_to(std::back_inserter(out), "{}{}{}{}\n", layout.indent, DETAILS_STYLE.render(),
                 truncate_ellipsis(result_details(result), layout.avail), DETAILS_STYLE.render_reset());
  if (result.dataset.description)
    fmt::format_to(std::back_inserter(out), "{}{}\n", layout.indent,
                   truncate_ellipsis(*result.dataset.description, layout.description_width));
  out.push_back('\n');
  return out;
}

Status write_text_results(ColorChoice color, const std::vector<MergedResult>& results) {
  const ColorWriter writer = color_writer(StdStream::Stdout, color);
  const TextLayout layout = text_layout(results.size(), terminal_width());
  for (std::size_t i = 0; i < results.size(); ++i) {
    // Numbers start at 1. The link is built per result from the colour choice.
    const std::string block = render_text_result(results[i], i + 1, layout, hyperlink(color, results[i].dataset.url));
    if (auto written = writer.write(block); !written) return written;
  }
  return {};
}

std::string answered_part(const std::vector<SourceOutcome>& outcomes) {
  // For example, 2 answered, 1 failed and 1 missing key give "2 of 3 sources answered".
  std::size_t answered_count = 0;
  std::size_t asked_count = 0;
  for (const auto& outcome : outcomes) {
    if (answered(outcome)) ++answered_count;
    if (asked(outcome)) ++asked_count;
  }
  const std::vector<std::string_view> silent = not_waited_names(outcomes);
  const std::string suffix = silent.empty() ? std::string() : fmt::format(", {} not waited for", names_or_count(silent));
  return fmt::format("{} of {} answered{}", answered_count, count_noun(asked_count, "source"), suffix);
}

SummaryLine summary_line(std::string_view query, const std::vector<SourceOutcome>& outcomes, std::size_t total,
                         std::size_t shown) {
  const std::string answered_text = answered_part(outcomes);
  // Only an empty list is a warning. The query is printed as given here, without the sanitising
  // used in the stage line.
  if (total == 0) return {true, fmt::format("no datasets matched \"{}\"; {}", query, answered_text)};
  const std::string count = count_noun(total, "result");
  // For example, 10 shown of 25 gives "10 of 25 results; ...; -n 25 shows all".
  if (shown < total) return {false, fmt::format("{} of {}; {}; -n {} shows all", shown, count, answered_text, total)};
  return {false, fmt::format("{}; {}", count, answered_text)};
}

void print_summary(std::string_view query, const std::vector<SourceOutcome>& outcomes, std::size_t total,
                   std::size_t shown) {
  SummaryLine line = summary_line(query, outcomes, total, shown);
  if (line.warning) {
    warn(std::move(line.message));
  } else {
    status_ok(std::move(line.message));
  }
}

}  // namespace vlk
