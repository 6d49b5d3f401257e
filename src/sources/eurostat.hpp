// Eurostat: the whole table of contents, one tab-separated text file, read
// row by row into records. Folders nest by indentation (four spaces a level)
// and give each dataset or table below them a topic path ("A > B") for its
// description; top-level folders stay out of the path. A code listed under
// several folders gives one record, from its first row. Dates "D.M.YYYY"
// become "YYYY-MM-DD" with day and month written with two digits, so that
// dates compare as texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view EUROSTAT_API = "https://ec.europa.eu";
inline constexpr std::string_view EUROSTAT_SITE = "https://ec.europa.eu";
inline constexpr std::string_view EUROSTAT_NO_DATASETS = "no datasets in the table of contents";

// GET of the English table of contents as text, with the catalog timeout.
Request build_eurostat_request(const Agent& agent);

// The text without the runs of double quotes at its start and at its end.
std::string_view eurostat_field(std::string_view text);

// "DD.MM.YYYY" (more parts ignored) as "YYYY-MM-DD", a one-digit day or
// month given a leading zero; nothing unless the first three parts are
// non-empty runs of ASCII digits.
std::optional<std::string> eurostat_date(std::string_view field);

// A lazy reader over the rows of a downloaded table of contents; the first
// line is a header and never read. The text must outlive the reader: lines,
// fields and the seen codes are views into it.
class EurostatTocReader {
 public:
  explicit EurostatTocReader(std::string_view text);

  // The record of the next dataset or table row that gives one, or nothing
  // once the lines run out.
  std::optional<Dataset> next();

 private:
  std::optional<Dataset> read_line(std::string_view line);
  void close_folders_from(std::size_t depth);
  void open_folder(std::string_view title);
  std::optional<Dataset> row_record(std::string_view title, std::string_view code,
                                    std::optional<std::string_view> date) const;

  std::string_view unread_;
  // The open folders below the top level, joined by " > ".
  std::string folder_path_;
  // Per open folder: the length of folder_path_ once it was entered.
  std::vector<std::size_t> folder_ends_;
  std::unordered_set<std::string_view> seen_codes_;
};

EurostatTocReader parse_eurostat_toc(std::string_view text);

// Every record of the table of contents in row order, or Shape
// EUROSTAT_NO_DATASETS when there is none.
DatasetsOrError eurostat_records(std::string_view text);

// The registry's entry point: the whole listing.
DatasetsOrError list_eurostat(const AdapterCtx& ctx);

}  // namespace vlk
