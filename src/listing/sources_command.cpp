/*
 * Runs the sources listing: it resolves the app directories, builds one row per registry entry
 * with the key state taken from the stored credentials, then prints the JSON document, the plain
 * lines or the table. --json is checked before --plain.
 */
#include "listing/sources_command.hpp"

#include <algorithm>

#include "lib/dirs.hpp"
#include "listing/source_rows.hpp"
#include "output/color.hpp"
#include "output/json_print.hpp"
#include "output/terminal.hpp"

namespace vlk {
namespace {

// The notes keep two columns free and never wrap narrower than this.
constexpr std::uint64_t NOTE_MARGIN = 2;
constexpr std::uint64_t MIN_NOTE_WIDTH = 20;

// A terminal 80 columns wide gives notes 78 columns; one 15 wide gives 13, which is raised to 20.
// No known width gives no wrapping at all.
std::optional<std::uint64_t> note_width() {
  const auto width = terminal_width();
  if (!width) return std::nullopt;
  return std::max(*width > NOTE_MARGIN ? *width - NOTE_MARGIN : 0, MIN_NOTE_WIDTH);
}

}  // namespace

Status run_sources(const RunSettings& settings) {
  auto dirs = app_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  const auto rows = source_rows(SOURCE_REGISTRY, load_credentials(dirs->config));
  if (settings.json) return print_json(settings.color, sources_document(rows));
  const ColorWriter out = color_writer(StdStream::Stdout, settings.color);
  if (settings.plain) return out.write(sources_plain(rows));
  return out.write(sources_table(rows, note_width()));
}

}  // namespace vlk
