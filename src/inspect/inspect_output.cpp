/*
 * Formats the result of inspect either as the JSON document or as labelled text. inspect_text
 * writes each Dataset field through field_text, which pads a 12-character label and wraps the
 * text. It then hands the files to file_lines, whose lines go under a single "files" label. A
 * known terminal width sets the wrap widths and decides whether the file table fits; through a
 * pipe nothing wraps. Widths are counted with count_chars, so a multi-byte character counts once.
 */
#include "inspect/inspect_output.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "lib/human_size.hpp"
#include "lib/json_read.hpp"
#include "lib/saturating.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"
#include "output/color.hpp"
#include "output/json_print.hpp"
#include "output/stream.hpp"
#include "output/terminal.hpp"

namespace vlk {
namespace {

using json = nlohmann::json;

// The label is padded to 12 characters and followed by one space, so the text starts at column 13.
constexpr std::size_t LABEL_CHARS = 12;
constexpr std::uint64_t LABEL_COLUMNS = LABEL_CHARS + 1;
constexpr std::uint64_t NARROWEST_FIELD = 20;
constexpr std::uint64_t NARROWEST_DESCRIPTION = 40;
constexpr std::uint64_t WIDEST_DESCRIPTION = 80;

// Widths count characters, not bytes: names and formats may be any text.
std::string pad_right(std::string_view text, std::size_t width) {
  const std::size_t chars = count_chars(text);
  std::string out(text);
  // Text already at or over the width comes back unchanged and is never cut.
  if (chars < width) out.append(width - chars, ' ');
  return out;
}

std::string pad_left(std::string_view text, std::size_t width) {
  const std::size_t chars = count_chars(text);
  return chars < width ? std::string(width - chars, ' ') + std::string(text) : std::string(text);
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string_view trim_start(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

std::string labelled_line(std::string_view label, std::string_view line) {
  return fmt::format("{} {}\n", pad_right(label, LABEL_CHARS), line);
}

// Absent cells are skipped without leaving a doubled separator, because a separator goes in only
// once something has been written.
std::string join_present(const std::vector<std::optional<std::string>>& cells, std::string_view separator) {
  std::string out;
  for (const auto& cell : cells) {
    if (!cell) continue;
    if (!out.empty()) out += separator;
    out += *cell;
  }
  return out;
}

std::optional<std::string> size_cell(const InspectFile& file) {
  if (file.size_bytes) return human_size(*file.size_bytes);
  return file.size_text;
}

std::string files_header(const std::vector<InspectFile>& files) {
  const std::string count = files.size() == 1 ? "1 file" : fmt::format("{} files", files.size());
  std::uint64_t total = 0;
  std::size_t sized = 0;
  for (const InspectFile& file : files) {
    if (!file.size_bytes) continue;
    total = add_saturating(total, *file.size_bytes);
    ++sized;
  }
  // Example: files sized 1000, 2000 and unknown give "3 files, " then human_size(3000) and " in
  // the 2 with a size". When every file is sized that tail is dropped, and when none is only the
  // count remains. add_saturating keeps the total from wrapping.
  if (sized == 0) return count;
  if (sized == files.size()) return fmt::format("{}, {}", count, human_size(total));
  return fmt::format("{}, {} in the {} with a size", count, human_size(total), sized);
}

struct ColumnWidths {
  std::size_t name = 0;
  std::size_t size = 0;
  std::size_t format = 0;

  // The columns one table row needs, summed with add_saturating. Example: name 10, size 6 and
  // format 3 need 10 + 13 + 6 + 3 + 4 = 36.
  std::uint64_t table() const {
    std::uint64_t needed = name;
    for (const std::uint64_t part : {std::uint64_t{13}, std::uint64_t{size}, std::uint64_t{format}, std::uint64_t{4}})
      needed = add_saturating(needed, part);
    return needed;
  }
};

ColumnWidths measure(const std::vector<InspectFile>& files) {
  ColumnWidths widths;
  for (const InspectFile& file : files) {
    // An absent name is measured as the "-" that is printed for it, so the column matches the
    // output.
    widths.name = std::max(widths.name, count_chars(file.name.value_or("-")));
    widths.size = std::max(widths.size, count_chars(size_cell(file).value_or("")));
    widths.format = std::max(widths.format, count_chars(file.format.value_or("")));
  }
  return widths;
}

std::string file_detail(const InspectFile& file, const ColumnWidths& widths) {
  const auto size = size_cell(file);
  // Only the size is padded, so sizes right-align while format and includes simply follow. A file
  // without a size starts its detail with the format.
  return join_present({size ? std::optional(pad_left(*size, widths.size)) : std::nullopt, file.format, file.includes},
                      "  ");
}

void add_terminal_file(const InspectFile& file, const ColumnWidths& widths, bool table_fits, ColorChoice color,
                       std::vector<std::string>& lines) {
  const std::string name = file.name.value_or("-");
  const std::string detail = file_detail(file, widths);
  if (table_fits) {
    // trim_end drops the name padding when a file has no detail, so no line ends in spaces.
    lines.emplace_back(trim_end(fmt::format("{}  {}", pad_right(name, widths.name), detail)));
  } else {
    lines.push_back(name);
    if (!trim_start(detail).empty()) lines.push_back(fmt::format("  {}", trim_start(detail)));
  }
  if (file.url || file.checksum) {
    const auto link = file.url ? std::optional(hyperlink(color, *file.url)) : std::nullopt;
    lines.push_back(fmt::format("  {}", join_present({link, file.checksum}, "  ")));
  }
}

std::string url_field(const std::optional<std::string>& url, std::optional<std::uint64_t> width, ColorChoice color) {
  if (!url) return {};
  const std::vector<std::string> lines = wrap_text(*url, width);
  // A link split over lines would leave its escape sequence open.
  if (lines.size() != 1) return field_text("url", url, width);
  // Only an address that fits on one line becomes a hyperlink.
  return labelled_line("url", hyperlink(color, lines.front()));
}

}  // namespace

std::uint64_t field_wrap_width(std::uint64_t columns) {
  // Example: 100 columns give 87, and 30 give 17, which is raised to 20. At 12 or fewer the
  // subtraction is skipped and the floor of 20 applies; 13 gives 0, which is also raised to 20.
  const std::uint64_t width = columns > LABEL_CHARS ? columns - LABEL_COLUMNS : 0;
  return std::max(width, NARROWEST_FIELD);
}

std::uint64_t description_wrap_width(std::uint64_t columns) {
  return std::clamp(field_wrap_width(columns), NARROWEST_DESCRIPTION, WIDEST_DESCRIPTION);
}

std::string field_text(std::string_view label, const std::optional<std::string>& text,
                       std::optional<std::uint64_t> width) {
  if (!text || text->empty()) return {};
  std::string out;
  std::string_view line_label = label;
  // The label goes on the first line only. Later lines get the empty label, padded to 12 spaces
  // plus the separator.
  for (const std::string& line : wrap_text(*text, width)) {
    out += labelled_line(line_label, line);
    line_label = {};
  }
  return out;
}

std::vector<std::string> file_lines(const std::vector<InspectFile>& files, bool on_terminal,
                                    std::optional<std::uint64_t> columns, ColorChoice color) {
  std::vector<std::string> lines;
  if (!on_terminal) {
    // Through a pipe the order is name, format, size, checksum, includes and url, two spaces
    // apart. An absent name is left out here, not shown as "-".
    for (const InspectFile& file : files)
      lines.push_back(
          join_present({file.name, file.format, size_cell(file), file.checksum, file.includes, file.url}, "  "));
    return lines;
  }
  lines.push_back(files_header(files));
  const ColumnWidths widths = measure(files);
  // An unknown width counts as room for the table.
  const bool table_fits = !columns || *columns >= widths.table();
  for (const InspectFile& file : files) add_terminal_file(file, widths, table_fits, color, lines);
  return lines;
}

std::string inspect_text(const DatasetNode& dataset, const std::vector<InspectFile>& files, bool on_terminal,
                         std::optional<std::uint64_t> columns, ColorChoice color) {
  const json& node = dataset.node;
  const auto& graph = dataset.graph;
  // Wrapping needs both a terminal and a known width; otherwise every field stays on one line.
  const bool wraps = on_terminal && columns.has_value();
  const auto width = wraps ? std::optional(field_wrap_width(*columns)) : std::nullopt;
  const auto description_width = wraps ? std::optional(description_wrap_width(*columns)) : std::nullopt;
  const auto description = jsonld_member_str(node, "description");

  std::string out;
  out += field_text("name", jsonld_member_str(node, "name"), width);
  out += url_field(jsonld_member_str(node, "url"), width, color);
  out += field_text("identifier", jsonld_member_text(graph, node, "identifier"), width);
  out += field_text("license", jsonld_member_text(graph, node, "license"), width);
  out += field_text("creator", jsonld_member_text(graph, node, "creator"), width);
  out += field_text("publisher", jsonld_member_text(graph, node, "publisher"), width);
  out += field_text("modified", jsonld_member_str(node, "dateModified"), width);
  out += field_text("published", jsonld_member_str(node, "datePublished"), width);
  out += field_text("keywords", jsonld_member_text(graph, node, "keywords"), width);
  out += field_text("temporal", jsonld_member_str(node, "temporalCoverage"), width);
  out += field_text("spatial", jsonld_member_text(graph, node, "spatialCoverage"), width);
  // The description is truncated to DESCRIPTION_MAX_CHARS before it wraps, and it wraps to its own
  // width.
  out += field_text("description", description ? truncate_text(*description, DESCRIPTION_MAX_CHARS) : std::nullopt,
                    description_width);
  if (files.empty()) return out;
  std::string_view label = "files";
  for (const std::string& line : file_lines(files, on_terminal, columns, color)) {
    out += labelled_line(label, line);
    label = {};
  }
  return out;
}

json file_json(const InspectFile& file) {
  json object = json::object();
  // Only present fields become keys. size_text is never written, so a size read only as text is
  // missing from the JSON.
  if (file.checksum) object["checksum"] = *file.checksum;
  if (file.format) object["format"] = *file.format;
  if (file.includes) object["includes"] = *file.includes;
  if (file.name) object["name"] = *file.name;
  if (file.size_bytes) object["size_bytes"] = *file.size_bytes;
  if (file.url) object["url"] = *file.url;
  return object;
}

json inspect_document(std::string_view url, const DatasetNode& dataset, const std::vector<InspectFile>& files) {
  json listed = json::array();
  for (const InspectFile& file : files) listed.push_back(file_json(file));
  // The dataset entry is the whole node as sanitised, not only the fields the text shows.
  return json{{"dataset", dataset.node}, {"files", std::move(listed)}, {"schema", INSPECT_SCHEMA_ID}, {"url", url}};
}

Status print_inspect(bool as_json, ColorChoice color, std::string_view url, const DatasetNode& dataset,
                     const std::vector<InspectFile>& files) {
  if (as_json) return print_json(color, inspect_document(url, dataset, files));
  const bool on_terminal = is_terminal(StdStream::Stdout);
  // terminal_width is passed even through a pipe, but inspect_text and file_lines ignore it when
  // on_terminal is false.
  const std::string text = inspect_text(dataset, files, on_terminal, terminal_width(), color);
  return color_writer(StdStream::Stdout, color).write(text);
}

}  // namespace vlk
