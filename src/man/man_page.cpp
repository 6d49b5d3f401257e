/*
 * Renders the program's manual page as roff text from the command definition tree. render_man_page
 * lists only global arguments under the root. It then walks the subcommands recursively and gives
 * each visible one a subsection with its synopsis, aliases, description and non-global arguments.
 * extra_sections builds the examples, exit-code and bug-report sections, and insert_before_version
 * splices them in ahead of the VERSION heading, which render_man_page writes last.
 * program_man_page joins the two, making each part valid UTF-8 on its own.
 */
#include "man/man_page.hpp"

#include <fmt/format.h>

#include "build_info.hpp"
#include "cli/exit_codes.hpp"
#include "lib/unicode.hpp"
#include "man/roff.hpp"

namespace vlk {
namespace {

// Shared by the renderer and the splice, so insert_before_version looks for exactly the text
// render_man_page writes.
constexpr std::string_view VERSION_HEADING = ".SH VERSION";

std::string quoted_argument(std::string_view text) { return "\"" + roff_escape(text) + "\""; }

// A required repeating positional named FILE renders as <FILE>... and an optional one as [FILE]. A
// flag with short x, long name out and a value VALUE renders as -x, --out VALUE.
std::string option_tag(const ArgSpec& arg) {
  if (arg.is_positional())
    return fmt::format("{}{}{}{}", arg.required ? "<" : "[", roff_italic(arg.value_name), arg.required ? ">" : "]",
                       arg.multiple ? "..." : "");
  std::string out;
  if (arg.short_name != 0) out += roff_bold(std::string{'-', arg.short_name});
  if (!arg.long_name.empty()) out += (out.empty() ? "" : ", ") + roff_bold(fmt::format("--{}", arg.long_name));
  if (arg.takes_value()) out += " " + roff_italic(arg.value_name);
  return out;
}

// [env: X] [default: Y] and the accepted values, as they follow the help.
std::string arg_details(const ArgSpec& arg) {
  std::string context;
  if (!arg.env.empty()) context += fmt::format("[env: {}]", arg.env);
  if (!arg.default_value.empty()) context += fmt::format("{}[default: {}]", context.empty() ? "" : " ", arg.default_value);
  // With env X and default 5 the context reads "[env: X] [default: 5]" in one indented paragraph;
  // with neither there is no paragraph.
  std::string out = context.empty() ? "" : ".IP\n" + roff_fill(context) + "\n";
  // Flags, arguments whose values are hidden and arguments without a value list stop after the
  // context.
  if (!arg.takes_value() || arg.hide_values || arg.list == ValueList::None) return out;
  const auto choices = choices_of(arg.list);
  // A single choice with help is enough to switch from the inline comma list to a bulleted list of
  // the choices that carry help.
  bool with_help = false;
  std::string names;
  for (const Choice& choice : choices) {
    with_help = with_help || !choice.help.empty();
    names += (names.empty() ? "" : ", ") + std::string(choice.name);
  }
  if (!with_help) return out + ".IP\n" + roff_fill(fmt::format("[possible values: {}]", names)) + "\n";
  out += ".IP\nPossible values:\n.RS\n";
  for (const Choice& choice : choices)
    if (!choice.help.empty()) out += fmt::format(".IP \\(bu 2\n{}: {}\n", roff_bold(choice.name), roff_fill(choice.help));
  return out + ".RE\n";
}

std::string arg_entry(const ArgSpec& arg) {
  std::string out = ".TP\n" + option_tag(arg) + "\n";
  // The long help wins when present, and each of its paragraphs becomes an indented .IP block
  // under the tag.
  const std::string_view help = arg.long_help.empty() ? arg.help.view() : arg.long_help;
  if (!help.empty()) out += roff_paragraphs(help, ".IP");
  return out + arg_details(arg);
}

// Called with true for the root's OPTIONS and with false inside each command section, so a global
// argument is listed once, at the top, and a hidden one never.
std::string args_block(std::span<const ArgSpec> args, bool globals) {
  std::string out;
  for (const ArgSpec& arg : args)
    if (!arg.hidden && arg.global == globals) out += arg_entry(arg);
  return out;
}

std::string synopsis(std::string_view names, const CommandSpec& command) {
  std::string out = roff_bold(names) + " [" + roff_italic("OPTIONS") + "]";
  for (const ArgSpec& arg : command.args)
    if (arg.is_positional() && !arg.hidden) out += " " + option_tag(arg);
  if (!command.commands().empty())
    out += command.subcommand_required ? " <" + roff_italic("COMMAND") + ">" : " [" + roff_italic("COMMAND") + "]";
  return out + "\n";
}

std::string command_section(std::string_view parent_names, const CommandSpec& command) {
  if (command.hidden) return "";
  // Names accumulate down the tree: child b of command a under root r gets the title "r a b".
  const std::string names = fmt::format("{} {}", parent_names, command.name);
  std::string out = fmt::format(".SS {}\n", quoted_argument(names));
  std::string aliases;
  for (const AliasSpec& alias : command.aliases)
    if (alias.visible) aliases += (aliases.empty() ? "" : ", ") + roff_bold(alias.name);
  out += synopsis(names, command);
  if (!aliases.empty()) out += ".br\nAlias: " + aliases + "\n";
  out += ".PP\n" + roff_paragraphs(command.long_about.empty() ? command.about : command.long_about);
  out += args_block(command.args, false);
  for (const CommandSpec& child : command.commands()) out += command_section(names, child);
  return out;
}

// Only the root's direct children are summarised here; deeper commands appear only in their own
// sections.
std::string commands_list(const CommandSpec& root) {
  std::string out;
  for (const CommandSpec& command : root.commands()) {
    if (command.hidden) continue;
    std::string tag = roff_bold(command.name);
    for (const AliasSpec& alias : command.aliases)
      if (alias.visible) tag += ", " + roff_bold(alias.name);
    out += ".TP\n" + tag + "\n" + roff_fill(command.about) + "\n";
  }
  return out;
}

}  // namespace

std::string render_man_page(const CommandSpec& root, const ManHeader& header) {
  std::string out = fmt::format(".TH {} {} {} {} {}\n", quoted_argument(header.title), quoted_argument(header.section),
                                quoted_argument(header.date), quoted_argument(header.source),
                                quoted_argument(header.manual));
  out += ".SH NAME\n" + roff_escape(root.name) + " \\- " + roff_fill(root.about) + "\n";
  out += ".SH SYNOPSIS\n" + synopsis(root.name, root);
  out += ".SH DESCRIPTION\n" + roff_paragraphs(root.long_about.empty() ? root.about : root.long_about);
  out += ".SH OPTIONS\n" + args_block(root.args, true);
  out += ".SH COMMANDS\n" + commands_list(root);
  for (const CommandSpec& command : root.commands()) out += command_section(root.name, command);
  if (!root.version.empty()) out += std::string(VERSION_HEADING) + "\n" + roff_fill(fmt::format("v{}", root.version)) + "\n";
  return out;
}

std::string extra_sections(std::string_view examples, std::string_view issues_url) {
  std::string out = ".SH EXAMPLES\n.nf\n";
  std::size_t start = 0;
  // The <= bound yields one line per line feed plus one. An empty text gives a single empty line,
  // and a trailing line feed gives a final empty line.
  while (start <= examples.size()) {
    std::size_t end = examples.find('\n', start);
    if (end == std::string_view::npos) end = examples.size();
    std::string_view line = examples.substr(start, end - start);
    // Strips the carriage return of CRLF text, which roff_line would otherwise turn into a
    // trailing space.
    if (line.ends_with('\r')) line.remove_suffix(1);
    out += roff_line(line) + "\n";
    start = end + 1;
  }
  out += ".fi\n.SH \"EXIT STATUS\"\n";
  for (const ExitCode& row : EXIT_CODES) out += fmt::format(".TP\n\\fB{}\\fR\n{}\n", row.code, roff_fill(row.meaning()));
  out += ".SH \"REPORTING BUGS\"\n" + roff_fill(issues_url) + "\n";
  return out;
}

std::string insert_before_version(std::string page, std::string_view extra) {
  const std::size_t at = page.find(VERSION_HEADING);
  // Without a VERSION heading, as for a root with no version, the extras go at the end of the
  // page.
  if (at == std::string::npos) return page + std::string(extra);
  page.insert(at, extra);
  return page;
}

std::string program_man_page() {
  const CommandSpec& root = cli_command();
  const std::string source = fmt::format("{} {}", root.name, root.version);
  const ManHeader header{root.name, "1", "", source, ""};
  // The issue address is a build setting: whatever bytes it holds, the page stays UTF-8.
  const std::string page = to_valid_utf8(render_man_page(root, header));
  return insert_before_version(page, to_valid_utf8(extra_sections(root.after_help, PROJECT_ISSUES_URL)));
}

}  // namespace vlk
