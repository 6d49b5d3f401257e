/*
 * Reads Eurostat's tab-separated table of contents. list_eurostat downloads it, eurostat_records
 * drains an EurostatTocReader, and each call to next() takes lines until one of them yields a
 * record. In a row, the first field is a title indented by spaces, and its depth closes the deeper
 * folders. The second field is a code and the third a type. Folder rows extend the topic path;
 * dataset and table rows become records described as "code: path". The reader keeps the unread
 * text, the path, the length at which each open folder ends and the codes already seen, all across
 * calls.
 */
#include "sources/eurostat.hpp"

#include <array>

#include <fmt/format.h>

#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {
namespace {

constexpr std::size_t INDENT_PER_LEVEL = 4;
constexpr std::string_view PATH_SEPARATOR = " > ";

// The first four tab-separated fields of a line and how many fields it has
// in all (counted up to five: only "three or more" and "a fourth" matter).
struct Fields {
  std::array<std::string_view, 4> first{};
  std::size_t count = 0;
};

Fields split_fields(std::string_view line) {
  Fields fields;
  // "a\tb\tc" gives first = {a, b, c, ""} and count 3. "a\tb\tc\td\te\tf" stops at count 5, with
  // "d" kept as the fourth field and "f" neither stored nor counted.
  while (fields.count < 5) {
    const std::size_t tab = line.find('\t');
    if (fields.count < fields.first.size()) fields.first[fields.count] = line.substr(0, tab);
    ++fields.count;
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  return fields;
}

// The next line of `unread` without its line end; nothing once it is empty.
std::optional<std::string_view> take_line(std::string_view& unread) {
  if (unread.empty()) return std::nullopt;
  const std::size_t feed = unread.find('\n');
  std::string_view line = unread.substr(0, feed);
  // A last line without a line feed uses up the rest of the text, so the next call sees it empty
  // and gives nothing.
  unread.remove_prefix(feed == std::string_view::npos ? unread.size() : feed + 1);
  if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Trimming both before and after the quotes are stripped makes "  \"code\" " and "\" code \"" both
// give "code".
std::string_view bare_field(std::string_view field) { return trim_white_space(eurostat_field(trim_white_space(field))); }

std::size_t leading_spaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? text.size() : first;
}

bool is_digits(std::string_view part) {
  if (part.empty()) return false;
  for (const char c : part) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_plain_code(std::string_view code) {
  for (const char c : code) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) return false;
  }
  return true;
}

std::optional<std::string> row_description(std::string_view code, std::string_view folder_path) {
  if (folder_path.empty()) return std::nullopt;
  // Code "abc_1" under the path "Economy > Prices" gives "abc_1: Economy > Prices"; a row outside
  // any path-forming folder gets no description.
  std::string text = fmt::format("{}: {}", code, folder_path);
  // The folder titles are clean already; only an odd code or a long path needs the cleaning cut.
  if (is_plain_code(code) && text.size() <= DESCRIPTION_MAX_CHARS) return text;
  return truncate_text(text, DESCRIPTION_MAX_CHARS);
}

}  // namespace

Request build_eurostat_request(const Agent& agent) {
  return Request::from_catalog(agent, std::string(EUROSTAT_API) + "/eurostat/api/dissemination/catalogue/toc/txt")
      .query("lang", "en");
}

std::string_view eurostat_field(std::string_view text) {
  const std::size_t first = text.find_first_not_of('"');
  // A field of nothing but quotes, such as "\"\"", gives an empty view at its end rather than
  // nothing.
  if (first == std::string_view::npos) return text.substr(text.size());
  const std::size_t last = text.find_last_not_of('"');
  return text.substr(first, last - first + 1);
}

std::optional<std::string> eurostat_date(std::string_view field) {
  std::array<std::string_view, 3> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t dot = field.find('.');
    parts[i] = field.substr(0, dot);
    // "5.3.2024" gives "2024-03-05". "5.3" fails because the text runs out after two parts, and
    // "5.x.2024" fails at the part that is not digits.
    if (!is_digits(parts[i])) return std::nullopt;
    if (dot == std::string_view::npos) {
      if (i + 1 < parts.size()) return std::nullopt;
      break;
    }
    field.remove_prefix(dot + 1);
  }
  return fmt::format("{}-{:0>2}-{:0>2}", parts[2], parts[1], parts[0]);
}

// The header line is dropped here, so the first call to next() reads the first data row.
EurostatTocReader::EurostatTocReader(std::string_view text) : unread_(text) { take_line(unread_); }

std::optional<Dataset> EurostatTocReader::next() {
  while (const auto line = take_line(unread_)) {
    if (auto record = read_line(*line)) return record;
  }
  return std::nullopt;
}

std::optional<Dataset> EurostatTocReader::read_line(std::string_view line) {
  const Fields fields = split_fields(line);
  if (fields.count < 3) return std::nullopt;
  // The field is trimmed and unquoted before the spaces are counted, so the count is of the spaces
  // inside the quotes, not of any outside them.
  const std::string_view indented = eurostat_field(trim_white_space(fields.first[0]));
  // Depth is the number of spaces divided by four, rounded down. A row indented eight spaces is at
  // depth 2, so folders opened at depth 2 or deeper are closed before the row is placed.
  close_folders_from(leading_spaces(indented) / INDENT_PER_LEVEL);
  const std::string_view title = trim_white_space(indented);
  const std::string_view code = bare_field(fields.first[1]);
  const std::string_view type = bare_field(fields.first[2]);

  if (type == "folder") {
    open_folder(title);
    return std::nullopt;
  }
  if (type != "dataset" && type != "table") return std::nullopt;
  // The code is marked as seen before row_record runs, so a repeated code is skipped even when
  // Dataset::finish rejected the record of its first row.
  if (!seen_codes_.insert(code).second) return std::nullopt;
  std::optional<std::string_view> date;
  if (fields.count > 3) date = eurostat_field(trim_white_space(fields.first[3]));
  return row_record(title, code, date);
}

void EurostatTocReader::close_folders_from(std::size_t depth) {
  if (folder_ends_.size() <= depth) return;
  folder_ends_.resize(depth);
  // After a top-level folder, "A" and "B", the ends are {0, 1, 5} and the path is "A > B". Closing
  // from depth 2 leaves {0, 1} and the path "A"; closing from depth 1 leaves {0} and an empty
  // path.
  folder_path_.resize(folder_ends_.empty() ? 0 : folder_ends_.back());
}

void EurostatTocReader::open_folder(std::string_view title) {
  // A top-level folder is the theme everything below shares; it names nothing.
  if (!folder_ends_.empty()) {
    if (!folder_path_.empty()) folder_path_ += PATH_SEPARATOR;
    folder_path_ += clean_text(title);
  }
  folder_ends_.push_back(folder_path_.size());
}

std::optional<Dataset> EurostatTocReader::row_record(std::string_view title, std::string_view code,
                                                     std::optional<std::string_view> date) const {
  Dataset dataset =
      Dataset::new_(title, fmt::format("{}/eurostat/databrowser/view/{}/default/table", EUROSTAT_SITE, code));
  dataset.description = row_description(code, folder_path_);
  dataset.publisher = "Eurostat";
  // A date that does not parse leaves updated empty, and the record is kept all the same.
  if (date) dataset.updated = eurostat_date(*date);
  return Dataset::finish(std::move(dataset));
}

EurostatTocReader parse_eurostat_toc(std::string_view text) { return EurostatTocReader(text); }

DatasetsOrError eurostat_records(std::string_view text) {
  std::vector<Dataset> records;
  EurostatTocReader reader = parse_eurostat_toc(text);
  while (auto record = reader.next()) records.push_back(std::move(*record));
  if (records.empty()) return std::unexpected(FetchError::shape(std::string(EUROSTAT_NO_DATASETS)));
  return records;
}

DatasetsOrError list_eurostat(const AdapterCtx& ctx) {
  const auto text = send(build_eurostat_request(ctx.agent));
  // The send error is passed on unchanged, and no parsing is tried.
  if (!text) return std::unexpected(text.error());
  return eurostat_records(*text);
}

}  // namespace vlk
