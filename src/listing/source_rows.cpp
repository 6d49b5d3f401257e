/*
 * Turns source specs and held credentials into SourceRow values, then renders the same rows three
 * ways: a JSON document under a schema id, tab-separated plain lines, and a padded, styled table
 * with wrapped footer notes. source_row fills one row, taking the search mode from whether the
 * spec is a catalog source and the key state from the spec's key need and whether a key is held.
 * The table pads four columns to their widest cell or header and leaves the key column last and
 * unpadded.
 */
#include "listing/source_rows.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "output/style.hpp"
#include "output/terminal.hpp"
#include "sources/category.hpp"

namespace vlk {
namespace {

constexpr std::string_view SOURCES_SCHEMA_ID = "velkaris-sources/1";

// Header labels of the four padded columns; each column is at least as wide.
constexpr std::array<std::string_view, 4> HEADERS{"id", "category", "protocol", "search"};

// An absent value becomes JSON null rather than an empty string, so a reader can tell "no notice"
// from an empty one.
nlohmann::json absent_as_null(const std::optional<std::string_view>& text) {
  return text ? nlohmann::json(std::string(*text)) : nlohmann::json(nullptr);
}

std::array<std::string_view, 4> padded_cells(const SourceRow& row) {
  return {row.id, row.category, row.protocol, row.search};
}

// Widths count bytes: an id of 7 bytes widens column 0 from 2, the length of "id", to 7; a
// multi-byte character counts each of its bytes.
std::array<std::size_t, 4> column_widths(std::span<const SourceRow> rows) {
  std::array<std::size_t, 4> widths{};
  for (std::size_t i = 0; i < HEADERS.size(); ++i) widths[i] = HEADERS[i].size();
  for (const SourceRow& row : rows) {
    const auto cells = padded_cells(row);
    for (std::size_t i = 0; i < cells.size(); ++i) widths[i] = std::max(widths[i], cells[i].size());
  }
  return widths;
}

// The key cell comes last and unpadded, so the bytes its styling adds never enter the column
// widths.
std::string padded_line(const std::array<std::string_view, 4>& cells, const std::array<std::size_t, 4>& widths,
                        std::string_view last) {
  return fmt::format("{:<{}} {:<{}} {:<{}} {:<{}} {}", cells[0], widths[0], cells[1], widths[1], cells[2], widths[2],
                     cells[3], widths[3], last);
}

// A held key stays unstyled, a missing one is painted as a warning, an optional one dimmed; a row
// with no key need shows a dimmed opt-in only when it has an opt-in reason, else an empty cell.
std::string key_cell(const SourceRow& row) {
  const std::string_view env = row.key_env.value_or("");
  switch (row.key) {
    case KeyState::Set: return fmt::format("set ${}", env);
    case KeyState::Missing: return WARNING_STYLE.paint(fmt::format("missing ${}", env));
    case KeyState::Optional: return DIM_STYLE.paint(fmt::format("optional ${}", env));
    case KeyState::None: return row.opt_in ? DIM_STYLE.paint("opt-in") : std::string();
  }
  return {};
}

// The count note comes first, then every opt-in note in row order, then every notice, so a row
// with both adds to two groups.
std::vector<std::string> footer_notes(std::span<const SourceRow> rows) {
  std::vector<std::string> notes{
      fmt::format("{} sources. `local` ones download their catalog once a week and search it on disk.", rows.size())};
  for (const SourceRow& row : rows)
    if (row.opt_in) notes.push_back(fmt::format("{} is asked only when named with -s: {}.", row.id, *row.opt_in));
  for (const SourceRow& row : rows)
    if (row.notice) notes.push_back(fmt::format("{}: {}", row.id, *row.notice));
  return notes;
}

}  // namespace

std::string_view key_state_name(KeyState state) {
  switch (state) {
    case KeyState::None: return "none";
    case KeyState::Set: return "set";
    case KeyState::Optional: return "optional";
    case KeyState::Missing: return "missing";
  }
  return "none";
}

SourceRow source_row(const SourceSpec& spec, bool key_held) {
  SourceRow row;
  row.category = category_name(spec.category);
  row.id = spec.id;
  row.name = spec.name;
  row.protocol = spec.protocol;
  row.search = is_catalog_source(spec) ? "local" : "live";
  row.docs = spec.docs;
  row.opt_in = spec.opt_in;
  row.notice = spec.notice;
  // A source needing no key keeps the row's default key state and no key_env.
  if (spec.key_need == KeyNeed::None) return row;
  row.key_env = key_env_name(spec.key_slot);
  // A held key is Set even for an optional need; without one, Required reads Missing and any other
  // need Optional.
  if (key_held) row.key = KeyState::Set;
  else row.key = spec.key_need == KeyNeed::Required ? KeyState::Missing : KeyState::Optional;
  return row;
}

std::vector<SourceRow> source_rows(std::span<const SourceSpec> specs, const Credentials& credentials) {
  std::vector<SourceRow> rows;
  rows.reserve(specs.size());
  // A key counts as held when the credentials hold any entry for the spec's key slot.
  for (const SourceSpec& spec : specs) rows.push_back(source_row(spec, credentials.find(spec.key_slot) != nullptr));
  return rows;
}

nlohmann::json sources_document(std::span<const SourceRow> rows) {
  nlohmann::json list = nlohmann::json::array();
  for (const SourceRow& row : rows) {
    list.push_back({{"category", row.category},
                    {"docs", row.docs},
                    {"id", row.id},
                    {"key", key_state_name(row.key)},
                    {"key_env", absent_as_null(row.key_env)},
                    {"name", row.name},
                    {"notice", absent_as_null(row.notice)},
                    {"opt_in", absent_as_null(row.opt_in)},
                    {"protocol", row.protocol},
                    {"search", row.search}});
  }
  return {{"schema", SOURCES_SCHEMA_ID}, {"sources", std::move(list)}};
}

// One line per row of seven tab-separated fields, an absent opt-in as an empty last field, with no
// header and no styling.
std::string sources_plain(std::span<const SourceRow> rows) {
  std::string out;
  for (const SourceRow& row : rows)
    out += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\n", row.id, row.category, row.protocol, row.search,
                       key_state_name(row.key), row.docs, row.opt_in.value_or(""));
  return out;
}

std::string sources_table(std::span<const SourceRow> rows, std::optional<std::uint64_t> wrap_width) {
  const auto widths = column_widths(rows);
  std::string out = HEADING_STYLE.paint(padded_line(HEADERS, widths, "key")) + "\n";
  for (const SourceRow& row : rows) out += padded_line(padded_cells(row), widths, key_cell(row)) + "\n";
  out += "\n";
  for (const std::string& note : footer_notes(rows)) {
    // Continuation lines of a wrapped note get a two-space indent, and each line is painted on its
    // own so no styling spans a newline.
    const auto lines = wrap_text(note, wrap_width);
    for (std::size_t i = 0; i < lines.size(); ++i)
      out += DIM_STYLE.paint(fmt::format("{}{}", i == 0 ? "" : "  ", lines[i])) + "\n";
  }
  return out;
}

}  // namespace vlk
