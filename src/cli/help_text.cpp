/*
 * Renders help pages and usage lines from the command and argument tables. Each listed argument or
 * subcommand becomes a Row, which holds its left column twice: plain for measuring, styled for
 * printing. render_rows lays the rows out either as two aligned columns (short form) or as
 * indented blocks (long form). render_help assembles the about text, the usage line, then the
 * Commands, Arguments and Options sections, the top level's global options for subcommands, and
 * finally the after-help text. Hidden entries are skipped, and arguments marked long_help_only
 * appear only in the long form.
 */
#include "cli/help_text.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "cli/help_style.hpp"

namespace vlk {
namespace {

constexpr std::string_view LONG_INDENT = "          ";

// One row of a help section: the left column plain (for its width) and
// styled, and the help text.
struct Row {
  // Alignment uses the size of this copy, because the styled copy's length also counts invisible
  // escape bytes.
  std::string left_plain;
  std::string left_styled;
  std::string help;     // short help, or the long help in the long form
  std::string context;  // "[env: X] [default: Y]" pieces, already joined per form
};

bool listed(const ArgSpec& arg, HelpForm form) {
  if (arg.hidden) return false;
  return form == HelpForm::Long || !arg.long_help_only;
}

// For example, short 'l', long "limit" and value name N give "-l, --limit <N>". When there is no
// short name, four spaces keep the long name in line with "-x, ". A Count option gets "..."
// appended.
std::string option_left(const ArgSpec& arg, bool styled) {
  auto lit = [&](std::string_view text) { return styled ? help_style::LITERAL.paint(text) : std::string(text); };
  auto ph = [&](std::string_view text) { return styled ? help_style::PLACEHOLDER.paint(text) : std::string(text); };
  std::string out;
  if (arg.short_name != 0) {
    out += lit(std::string{'-', arg.short_name});
    out += arg.long_name.empty() ? "" : ", ";
  } else {
    out += "    ";
  }
  if (!arg.long_name.empty()) out += lit(fmt::format("--{}", arg.long_name));
  if (arg.action == ArgAction::Count) out += "...";
  if (arg.takes_value()) out += " " + ph(fmt::format("<{}>", arg.value_name));
  return out;
}

// A required QUERY shows as "<QUERY>" and an optional one as "[QUERY]"; a multiple argument adds
// "...".
std::string positional_left(const ArgSpec& arg, bool styled) {
  std::string text = arg.required ? fmt::format("<{}>", arg.value_name) : fmt::format("[{}]", arg.value_name);
  if (arg.multiple) text += "...";
  return styled ? help_style::PLACEHOLDER.paint(text) : text;
}

std::vector<std::string> context_pieces(const ArgSpec& arg) {
  std::vector<std::string> pieces;
  if (!arg.env.empty()) pieces.push_back(fmt::format("[env: {}]", arg.env));
  if (!arg.default_value.empty()) pieces.push_back(fmt::format("[default: {}]", arg.default_value));
  return pieces;
}

Row arg_row(const ArgSpec& arg, HelpForm form) {
  Row row;
  const bool positional = arg.is_positional();
  row.left_plain = positional ? positional_left(arg, false) : option_left(arg, false);
  row.left_styled = positional ? positional_left(arg, true) : option_left(arg, true);
  row.help = form == HelpForm::Long ? long_help_of(arg) : std::string(arg.help.view());
  const auto pieces = context_pieces(arg);
  // The long form puts each "[env: ...]" and "[default: ...]" piece on its own line below the
  // help, while the short form keeps them on one line separated by spaces.
  const char* joiner = form == HelpForm::Long ? "\n" : " ";
  for (std::size_t i = 0; i < pieces.size(); ++i) row.context += (i ? joiner : "") + pieces[i];
  return row;
}

// Builds the rows for the parser's own -h and -V flags, which always have both a short and a long
// name.
Row fixed_row(char short_name, std::string_view long_name, std::string_view help) {
  Row row;
  row.left_plain = fmt::format("-{}, --{}", short_name, long_name);
  row.left_styled = help_style::LITERAL.paint(fmt::format("-{}", short_name)) + ", " +
                    help_style::LITERAL.paint(fmt::format("--{}", long_name));
  row.help = help;
  return row;
}

// "a\nb\n" gives "a", "b" and a final empty line, and an empty text gives one empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

std::string heading(std::string_view text) { return help_style::HEADING.paint(fmt::format("{}:", text)); }

// Short form: one line per row, help aligned in a second column.
// Long form: the left column alone, then the help indented below it.
std::string render_rows(std::string_view title, const std::vector<Row>& rows, HelpForm form, bool always_short) {
  // A section with no rows produces nothing at all, not even its heading.
  if (rows.empty()) return "";
  std::string out = "\n" + heading(title) + "\n";
  if (form == HelpForm::Short || always_short) {
    std::size_t width = 0;
    for (const Row& row : rows) width = std::max(width, row.left_plain.size());
    for (const Row& row : rows) {
      std::string help = row.help;
      if (!row.context.empty()) help += (help.empty() ? "" : " ") + help_style::CONTEXT.paint(row.context);
      if (help.empty()) {
        out += fmt::format("  {}\n", row.left_styled);
      } else {
        // The empty string is padded to width minus this row's plain width. With widths 15 and 10,
        // the shorter row gets 5 spaces plus the two-space gap, so every help text starts in the
        // same column.
        out += fmt::format("  {}{:{}}  {}\n", row.left_styled, "", width - row.left_plain.size(), help);
      }
    }
    return out;
  }
  // In the long form, a blank line separates rows, and each line of help sits under LONG_INDENT.
  // Empty lines are written bare so they carry no trailing spaces.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    if (i) out += "\n";
    out += fmt::format("  {}\n", row.left_styled);
    std::string body = row.help;
    // In the long form, the context follows the help after a blank line.
    if (!row.context.empty()) body += (body.empty() ? "" : "\n\n") + help_style::CONTEXT.paint(row.context);
    if (body.empty()) continue;
    for (std::string_view line : split_lines(body))
      out += line.empty() ? std::string("\n") : fmt::format("{}{}\n", LONG_INDENT, line);
  }
  return out;
}

// Visible aliases go into the context column, as in "[aliases: a, b]"; hidden subcommands are left
// out.
std::vector<Row> command_rows(const CommandSpec& command) {
  std::vector<Row> rows;
  for (const CommandSpec& sub : command.commands()) {
    if (sub.hidden) continue;
    Row row;
    row.left_plain = std::string(sub.name);
    row.left_styled = help_style::LITERAL.paint(sub.name);
    row.help = std::string(sub.about);
    std::string aliases;
    for (const AliasSpec& alias : sub.aliases)
      if (alias.visible) aliases += (aliases.empty() ? "" : ", ") + std::string(alias.name);
    if (!aliases.empty()) row.context = fmt::format("[aliases: {}]", aliases);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

// path[0] is the root, so the words start with bin_name rather than the root's own name, followed
// by each deeper command's name. [OPTIONS] is always shown, and <COMMAND> replaces [COMMAND] when
// a subcommand is required.
std::string render_usage(CommandPath path, std::string_view bin_name) {
  const CommandSpec& command = *path.back();
  std::string names(bin_name);
  for (std::size_t i = 1; i < path.size(); ++i) names += fmt::format(" {}", path[i]->name);
  std::string out = help_style::USAGE.paint("Usage:") + " " + help_style::LITERAL.paint(names);
  out += " " + help_style::PLACEHOLDER.paint("[OPTIONS]");
  for (const ArgSpec& arg : command.args)
    if (arg.is_positional() && !arg.hidden) out += " " + positional_left(arg, true);
  if (!command.commands().empty())
    out += " " + help_style::PLACEHOLDER.paint(command.subcommand_required ? "<COMMAND>" : "[COMMAND]");
  return out;
}

// The path must not be empty, since both path.back() and path.front() are read.
std::string render_help(CommandPath path, std::string_view bin_name, HelpForm form) {
  const CommandSpec& command = *path.back();
  const bool top = path.size() == 1;
  std::string about(form == HelpForm::Long && !command.long_about.empty() ? command.long_about : command.about);
  std::string out;
  if (!about.empty()) out += about + "\n\n";
  out += render_usage(path, bin_name) + "\n";

  // always_short keeps subcommands as one-line rows even on the --help page.
  out += render_rows("Commands", command_rows(command), form, true);

  std::vector<Row> positionals;
  std::vector<Row> options;
  for (const ArgSpec& arg : command.args) {
    if (!listed(arg, form)) continue;
    (arg.is_positional() ? positionals : options).push_back(arg_row(arg, form));
  }
  // The -h row always comes last among the options; the -V row is added only where the command has
  // a version.
  options.push_back(fixed_row('h', "help", form == HelpForm::Long ? HELP_FLAG_LONG_TEXT : HELP_FLAG_SHORT_TEXT));
  if (!command.version.empty()) options.push_back(fixed_row('V', "version", VERSION_FLAG_TEXT));
  out += render_rows("Arguments", positionals, form, false);
  out += render_rows("Options", options, form, false);

  // Below the top level, the global arguments come from the root's table, and only those marked
  // global are shown.
  if (!top) {
    std::vector<Row> globals;
    for (const ArgSpec& arg : path.front()->args)
      if (arg.global && listed(arg, form)) globals.push_back(arg_row(arg, form));
    out += render_rows("Global options", globals, form, false);
  }

  // The long form prefers after_long_help when that text is set.
  std::string_view after =
      form == HelpForm::Long && !command.after_long_help.empty() ? command.after_long_help.view() : command.after_help;
  if (!after.empty()) out += fmt::format("\n{}\n", after);
  return out;
}

std::string render_version(const CommandSpec& root) { return fmt::format("{} {}\n", root.name, root.version); }

// Only top-level commands are searched. The returned pointers point into root, so root must
// outlive the path.
std::vector<const CommandSpec*> command_path(const CommandSpec& root, std::string_view name) {
  const CommandSpec* command = find_command(root, name);
  if (command == nullptr) return {};
  return {&root, command};
}

}  // namespace vlk
