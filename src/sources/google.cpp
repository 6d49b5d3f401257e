/*
 * Reads Google Dataset Search results out of the HTML page. search_google fetches the raw page.
 * google_page_data finds the "ds:0" block, cuts out the JSON value after its "data:" with
 * leading_json_text, and parses it. google_results maps the rows in element 1 of that value
 * through google_result_to_dataset. The per-field helpers try several row paths in a fixed order
 * of preference. A layout that yields no record is reported as a Shape failure.
 */
#include "sources/google.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "lib/json_parse.hpp"
#include "lib/json_read.hpp"
#include "lib/map_items.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"
#include "sources/page_cuts.hpp"

namespace vlk {
namespace {

// Marks where the embedded results block begins, and the value is searched for only after it.
constexpr std::string_view DATA_BLOCK = "AF_initDataCallback({key: 'ds:0'";
constexpr std::string_view DATA_START = "data:";
constexpr std::string_view JSON_SPACE = " \t\n\r";
// What may follow a number or a literal directly.
constexpr std::string_view SCALAR_END = " \t\n\r,:\"[]{}";
// Where a result URL's own fragment of page state begins.
constexpr std::string_view URL_STATE_MARK = "#__";
// The pages Google shows instead of results to a client it does not trust.
constexpr std::array<std::string_view, 2> BLOCKED_PAGE_MARKS = {"unusual traffic", "/sorry/"};

constexpr std::array<std::string_view, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct LicenceCode {
  std::uint64_t code;
  std::string_view licence;
};
// Used only when a row gives a numeric licence code without a name. Codes not in this table give
// no licence.
constexpr std::array<LicenceCode, 8> LICENCE_CODES = {{{2, "CC0-1.0"},
                                                       {8, "CC-BY-4.0"},
                                                       {13, "CC-BY-SA-4.0"},
                                                       {18, "CC-BY-NC-4.0"},
                                                       {23, "CC-BY-NC-SA-4.0"},
                                                       {33, "CC-BY-NC-ND-4.0"},
                                                       {49, "MIT"},
                                                       {50, "Apache-2.0"}}};

// An optional "+" and decimal digits, at most `max`.
std::optional<std::uint64_t> read_unsigned(std::string_view text, std::uint64_t max) {
  // from_chars rejects a leading "+", so it is removed first. The digit check also rejects "-" and
  // spaces. For example, "+31" reads as 31, and "3 1" reads as nothing.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// End of a string whose opening quote is at `open`: just past its closing
// quote, or the end of the text.
std::size_t string_end(std::string_view text, std::size_t open) {
  // A backslash skips the character after it, so in "a\"b" the escaped quote does not end the
  // string.
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

// End of an array or object opening at 0: just past the bracket that closes
// it, or the end of the text. Brackets inside strings do not count; which
// bracket closes which is the parser's to judge.
std::size_t container_end(std::string_view text) {
  // Quotes are skipped as whole strings, so in [1,"]"] the quoted "]" is not counted. Depth goes 1
  // at "[" and back to 0 only at the final "]".
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      i = string_end(text, i) - 1;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if ((c == ']' || c == '}') && --depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

// This is checked only when the ds:0 block is missing, so a real results page that happens to
// mention these words is not misjudged.
bool is_blocked_page(std::string_view page) {
  if (page.find(GOOGLE_CONSENT_HOST) != std::string_view::npos) return true;
  for (std::string_view mark : BLOCKED_PAGE_MARKS) {
    if (page.find(mark) != std::string_view::npos) return true;
  }
  return false;
}

// The text before the page-state mark.
std::string before_state_mark(const std::string& text) { return text.substr(0, text.find(URL_STATE_MARK)); }

std::optional<std::string> result_url(const nlohmann::json& row) {
  // The first path is preferred. The "/4" link is the fallback, with its page-state fragment cut
  // off.
  if (auto url = json_str(row, "/2/2/6/2")) return url;
  if (auto link = json_str(row, "/4")) return before_state_mark(*link);
  return std::nullopt;
}

std::optional<std::string> result_publisher(const nlohmann::json& row) {
  if (auto publisher = json_str(row, "/2/25/0/0")) return publisher;
  // This field sometimes lists several parties, separated by semicolons.
  if (auto single = json_str(row, "/2/32"); single && single->find(';') == std::string::npos) return single;
  // The paths are tried in this order, and the first string found wins.
  if (auto publisher = json_str(row, "/2/2/2")) return publisher;
  return json_str(row, "/2/2/1");
}

std::optional<std::string> result_licence(const nlohmann::json& row) {
  if (auto name = json_str(row, "/2/13/0/1/0")) return name;
  const auto code = json_u64(row, "/2/13/0/0");
  if (!code) return std::nullopt;
  for (const LicenceCode& known : LICENCE_CODES) {
    if (known.code == *code) return std::string(known.licence);
  }
  return std::nullopt;
}

std::optional<std::string> result_updated(const nlohmann::json& row) {
  auto text = json_str(row, "/2/39");
  if (!text) return std::nullopt;
  // A date that google_date cannot read is kept as the raw text, not dropped.
  if (auto date = google_date(*text)) return date;
  return text;
}

std::optional<std::uint64_t> month_number(std::string_view piece) {
  // Only the first three letters are compared, case-sensitively, so "October" and "Oct" both give
  // 10.
  if (piece.size() < 3) return std::nullopt;
  for (std::size_t i = 0; i < MONTHS.size(); ++i) {
    if (piece.substr(0, 3) == MONTHS[i]) return i + 1;
  }
  return std::nullopt;
}

std::vector<std::string_view> date_pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    // Splits on commas and spaces and drops empty pieces. In "Oct 31, 2023", the space after the
    // comma gives an empty piece, which leaves "Oct", "31" and "2023".
    const std::size_t end = text.find_first_of(", ");
    if (end != 0) pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return pieces;
}

}  // namespace

Request google_request(const Agent& agent, std::string_view query) {
  return Request::from_default(agent, std::string(GOOGLE_DATASET_SEARCH_SITE) + "/search")
      .query("query", query)
      .query("hl", "en");
}

std::string_view leading_json_text(std::string_view text) {
  // A leading space, tab or newline is skipped. For example, "  [1,[2]] tail" gives "[1,[2]]".
  const std::size_t start = text.find_first_not_of(JSON_SPACE);
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  switch (text.front()) {
    case '[':
    case '{':
      return text.substr(0, container_end(text));
    case '"':
      return text.substr(0, string_end(text, 0));
    default:
      return text.substr(0, text.find_first_of(SCALAR_END));
  }
}

std::expected<nlohmann::json, FetchError> google_page_data(std::string_view page) {
  // The blocked check runs only when the block is absent, so that absence is reported as Blocked
  // rather than as a layout failure.
  const std::size_t block = page.find(DATA_BLOCK);
  if (block == std::string_view::npos) {
    if (is_blocked_page(page)) return std::unexpected(FetchError::blocked());
    return std::unexpected(FetchError::shape("the results page has no ds:0 block"));
  }
  // "data:" is searched from the block start on, so an earlier "data:" on the page is ignored.
  const auto data = text_after(page.substr(block), DATA_START);
  if (!data) return std::unexpected(FetchError::shape("the ds:0 block has no data"));
  const std::string_view value_text = leading_json_text(*data);
  if (value_text.empty()) return std::unexpected(FetchError::shape("the ds:0 data is empty"));
  auto value = parse_json(value_text);
  if (!value) return std::unexpected(FetchError::shape(sanitize_string(fmt::format("ds:0 is not JSON: {}", value.error()))));
  return std::move(*value);
}

DatasetsOrError google_results(std::string_view page, std::uint64_t per_source) {
  auto data = google_page_data(page);
  if (!data) return std::unexpected(std::move(data.error()));
  const nlohmann::json* rows = nullptr;
  // A value with fewer than two elements, or a null row list, leaves no rows to map. Anything else
  // that is not a list is a layout failure.
  if (data->is_array() && data->size() >= 2) {
    rows = &(*data)[1];
    if (!rows->is_array() && !rows->is_null()) return std::unexpected(FetchError::shape("ds:0[1] is not a list"));
  }
  std::vector<Dataset> records = map_items(rows, per_source, google_result_to_dataset);
  const std::size_t row_count = rows != nullptr && rows->is_array() ? rows->size() : 0;
  // Rows that all fail the mapper mean the layout moved; a count of zero
  // maps no row at all, so it proves nothing.
  if (row_count > 0 && records.empty() && per_source > 0)
    return std::unexpected(
        FetchError::shape(fmt::format("none of {} results matched the known record layout", row_count)));
  return records;
}

// A row without a URL or a title gives nothing. The "/4" link, cut at its page-state mark, is also
// kept as an alias.
std::optional<Dataset> google_result_to_dataset(const nlohmann::json& row) {
  const auto url = result_url(row);
  if (!url) return std::nullopt;
  const auto title = json_str(row, "/2/1/0");
  if (!title) return std::nullopt;

  Dataset dataset = Dataset::new_(*title, *url).with_description(json_str(row, "/2/27/0/1"));
  dataset.publisher = result_publisher(row);
  dataset.doi = normalize_doi(json_str(row, "/2/21").value_or(""));
  dataset.license = result_licence(row);
  dataset.updated = result_updated(row);
  if (const auto size_text = json_str(row, "/2/10/0")) dataset.size_bytes = google_size_bytes(*size_text);
  if (const auto link = json_str(row, "/4")) dataset.aliases.push_back(before_state_mark(*link));
  return Dataset::finish(std::move(dataset));
}

std::optional<std::string> google_date(std::string_view text) {
  const std::vector<std::string_view> pieces = date_pieces(text);
  if (pieces.size() < 3) return std::nullopt;
  // The bounds only keep the numbers in 8-bit and 16-bit range. The year is padded to four digits,
  // so "Mar 5, 987" becomes "0987-03-05".
  const auto day = read_unsigned(pieces[1], std::numeric_limits<std::uint8_t>::max());
  const auto year = read_unsigned(pieces[2], std::numeric_limits<std::uint16_t>::max());
  const auto month = month_number(pieces[0]);
  if (!day || !year || !month) return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}", *year, *month, *day);
}

std::optional<std::uint64_t> google_size_bytes(std::string_view text) {
  // The text between "(" and " bytes" is trimmed and read as a whole number. For example, "1.2 MB
  // (1234567 bytes)" gives 1234567.
  const auto counted = text_between(text, "(", " bytes");
  if (!counted) return std::nullopt;
  return read_unsigned(trim_white_space(*counted), std::numeric_limits<std::uint64_t>::max());
}

DatasetsOrError search_google(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  // The page is fetched as raw text rather than JSON, because the data sits inside HTML.
  auto page = send(google_request(ctx.agent, query));
  if (!page) return std::unexpected(std::move(page.error()));
  return google_results(*page, per_source);
}

}  // namespace vlk
