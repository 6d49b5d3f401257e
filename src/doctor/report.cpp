/*
 * Renders checks as aligned text. Each detail is wrapped to the width from detail_width, with its
 * first piece placed after the glyph and padded label and later pieces indented to the same
 * column.
 */
#include "doctor/report.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cli/surface.hpp"
#include "output/status.hpp"
#include "output/style.hpp"
#include "output/terminal.hpp"

namespace vlk {
namespace {

constexpr std::size_t LABEL_WIDTH = 24;
// Two spaces, the glyph, a space, the label column and a space.
constexpr std::uint64_t DETAIL_INDENT = 2 + 1 + 1 + LABEL_WIDTH + 1;
// A floor on the detail column, so that a very narrow terminal still wraps to a usable width
// instead of one near zero.
constexpr std::uint64_t MIN_DETAIL_WIDTH = 20;

std::string check_lines(const Check& check, bool plain, std::optional<std::uint64_t> detail_columns) {
  const std::string glyph = check.ok ? OK_STYLE.paint(OK_GLYPH.pick(!plain))
                                     : WARNING_STYLE.paint(WARNING_GLYPH.pick(!plain));
  const auto lines = wrap_text(check.detail, detail_columns);
  // Relies on wrap_text returning at least one line. A label longer than 24 is padded by nothing
  // and not truncated, so that line's detail shifts right.
  std::string out = fmt::format("  {} {:<{}} {}\n", glyph, check.label, LABEL_WIDTH, DIM_STYLE.paint(lines.front()));
  for (std::size_t i = 1; i < lines.size(); ++i)
    out += fmt::format("{:{}}{}\n", "", DETAIL_INDENT, DIM_STYLE.paint(lines[i]));
  return out;
}

}  // namespace

std::optional<std::uint64_t> detail_width(std::optional<std::uint64_t> terminal_columns) {
  if (!terminal_columns) return std::nullopt;
  // At 80 columns this gives 80 - 29 = 51. At 40 columns it gives 11, raised to 20, and any width
  // up to 29 gives 0, also raised to 20.
  const std::uint64_t rest = *terminal_columns > DETAIL_INDENT ? *terminal_columns - DETAIL_INDENT : 0;
  return std::max(rest, MIN_DETAIL_WIDTH);
}

std::string doctor_text(std::span<const Check> checks, bool plain, std::optional<std::uint64_t> detail_columns) {
  const CommandSpec& root = cli_command();
  std::string out = HEADING_STYLE.paint(fmt::format("{} {}", root.name, root.version)) + "\n\n";
  for (const Check& check : checks) out += check_lines(check, plain, detail_columns);
  out += "\n";
  // An empty check list counts as ready.
  out += all_ok(checks) ? OK_STYLE.paint("Ready.") : WARNING_STYLE.paint("Ready, with notes above.");
  out += "\n";
  return out;
}

}  // namespace vlk
