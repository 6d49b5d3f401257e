// What `inspect` prints on stdout: the "velkaris-inspect/1" document under
// --json, else the labelled fields of the Dataset node and its file list.
// On a terminal the fields wrap to its width and the files form a small
// table (a header with the count and total size, then one or two lines per
// file); through a pipe every field and every file is one plain line. Every
// text shown was read through the sanitising readers. Only a failed write
// fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "inspect/file_entry.hpp"
#include "inspect/jsonld.hpp"
#include "lib/dataset.hpp"  // DESCRIPTION_MAX_CHARS: a description is cut as a record's is
#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

inline constexpr const char* INSPECT_SCHEMA_ID = "velkaris-inspect/1";

// The width fields wrap to on a terminal of `columns`: columns − 13, at least 20.
std::uint64_t field_wrap_width(std::uint64_t columns);
// The description's width: the field width held within 40 to 80.
std::uint64_t description_wrap_width(std::uint64_t columns);

// "{label:<12} {line}\n" for the first wrapped line, 13 spaces before each
// further one; nothing for an absent or empty text. Without a width the
// text stays on one line.
std::string field_text(std::string_view label, const std::optional<std::string>& text,
                       std::optional<std::uint64_t> width);

// The lines under the "files" label: one per file through a pipe; on a
// terminal a header, then per file its name (with its details when
// `columns` leaves room for the table) and its link and checksum.
std::vector<std::string> file_lines(const std::vector<InspectFile>& files, bool on_terminal,
                                    std::optional<std::uint64_t> columns, ColorChoice color);

// The whole text: the fields in their fixed order, then the files.
std::string inspect_text(const DatasetNode& dataset, const std::vector<InspectFile>& files, bool on_terminal,
                         std::optional<std::uint64_t> columns, ColorChoice color);

nlohmann::json file_json(const InspectFile& file);
nlohmann::json inspect_document(std::string_view url, const DatasetNode& dataset,
                                const std::vector<InspectFile>& files);

Status print_inspect(bool as_json, ColorChoice color, std::string_view url, const DatasetNode& dataset,
                     const std::vector<InspectFile>& files);

}  // namespace vlk
