/*
 * Builds the zsh completion script: one _arguments function per command in the completion model,
 * named from the program identifier and the command path, plus shared value-list functions and a
 * trailer. Each value list is emitted twice under its index, once for single values through
 * _describe and once for comma-separated values through _values. Option and positional specs refer
 * to these functions by that index. A command with subcommands also gets a _commands function and
 * a case on $words[1] that hands the remaining words to the child's function.
 */
#include <fmt/format.h>

#include "completion/completion_model.hpp"
#include "completion/scripts.hpp"
#include "completion/shell_quote.hpp"

namespace vlk {
namespace {

// A name or description in a _describe entry: "\" and ":" are syntax there.
std::string describe_escape(std::string_view text) {
  std::string out;
  for (char c : one_line(text)) {
    if (c == '\\' || c == ':') out += '\\';
    out += c;
  }
  return out;
}

std::string function_name(const std::string& fn, const CompletionCommand& command) {
  std::string out = fn;
  // Each path name is appended after a double underscore. For example, fn and path {a, b} give
  // fn__a__b when identifier leaves a and b unchanged.
  for (std::string_view name : command.path) out += "__" + identifier(name);
  return out;
}

std::string zsh_list_function(const std::string& fn, std::size_t index, std::span<const Choice> list, bool delimited) {
  // The delimited form uses _values -s , so that each comma-separated item is completed on its
  // own. Help goes in brackets, which is why both the name and the help are spec-escaped.
  if (delimited) {
    std::string items;
    for (const Choice& choice : list) {
      std::string item = zsh_spec_escape(choice.name);
      if (!choice.help.empty()) item += "[" + zsh_spec_escape(one_line(choice.help)) + "]";
      items += " \\\n    " + posix_quote(item);
    }
    return fmt::format("{}_values_{}_list() {{\n  _values -s , 'value'{}\n}}\n", fn, index, items);
  }
  std::string entries;
  for (const Choice& choice : list) {
    std::string entry = describe_escape(choice.name);
    // In a _describe entry only the name is escaped. The help that follows the separating colon is
    // only made one line.
    if (!choice.help.empty()) entry += ":" + one_line(choice.help);
    entries += " \\\n    " + posix_quote(entry);
  }
  return fmt::format("{}_values_{}() {{\n  local -a values\n  values=({}\n  )\n  _describe -t values 'value' values\n}}\n",
                     fn, index, entries);
}

std::string value_action(const std::string& fn, ValueCompletion kind, std::span<const Choice> choices,
                         bool delimited, const ValueLists& lists) {
  switch (kind) {
    case ValueCompletion::Choices:
      // This name must match a function zsh_script emits from the same ValueLists, so index_of has
      // to return the index the list was generated under.
      return fmt::format("{}_values_{}{}", fn, lists.index_of(choices), delimited ? "_list" : "");
    case ValueCompletion::Files: return "_files";
    // An action of one space makes zsh show the value's description without offering any matches.
    default: return " ";
  }
}

std::vector<std::string> option_specs(const std::string& fn, const CompletionOption& option, const ValueLists& lists) {
  std::vector<std::string> exclusions = option.excludes;
  // A non-repeatable option lists its own words among its exclusions, so zsh stops offering it
  // once it is on the line. A repeatable option gets a * instead.
  if (!option.repeatable)
    for (std::string& word : option_words(option)) exclusions.push_back(std::move(word));
  std::string lead;
  if (!exclusions.empty()) {
    lead = "(";
    for (std::size_t i = 0; i < exclusions.size(); ++i) lead += (i ? " " : "") + exclusions[i];
    lead += ")";
  }
  if (option.repeatable) lead += "*";
  std::string tail = "[" + zsh_spec_escape(one_line(option.help)) + "]";
  if (option.takes_value())
    tail += ":" + zsh_spec_escape(option.value_name) + ":" +
            value_action(fn, option.values, option.choices, option.delimited, lists);
  std::vector<std::string> specs;
  if (option.short_name != 0)
    specs.push_back(fmt::format("{}-{}{}{}", lead, option.short_name, option.takes_value() ? "+" : "", tail));
  if (!option.long_name.empty())
    specs.push_back(fmt::format("{}--{}{}{}", lead, option.long_name, option.takes_value() ? "=" : "", tail));
  return specs;
}

std::string positional_spec(const std::string& fn, const CompletionPositional& positional, const ValueLists& lists) {
  // * means the positional repeats, a single : means it is required, and :: means it is optional.
  const std::string lead = positional.multiple ? "*:" : (positional.required ? ":" : "::");
  return lead + zsh_spec_escape(positional.value_name) + ":" +
         value_action(fn, positional.values, positional.choices, false, lists);
}

std::string commands_function(const std::string& name, const CompletionCommand& command) {
  std::string entries;
  for (const CommandSpec* child : command.children)
    for (std::string_view word : offered_words(*child))
      entries += " \\\n    " + posix_quote(describe_escape(word) + ":" + one_line(child->about));
  return fmt::format("{}_commands() {{\n  local -a commands\n  commands=({}\n  )\n  _describe -t commands 'command' commands\n}}\n",
                     name, entries);
}

std::string dispatch_block(const std::string& fn, const CompletionCommand& command,
                           const std::vector<CompletionCommand>& commands) {
  std::string arms;
  for (const CommandSpec* child : command.children) {
    std::string pattern;
    for (std::string_view word : command_words(*child)) pattern += (pattern.empty() ? "" : "|") + posix_quote(word);
    // A child with no matching CompletionCommand entry gets no case arm. Its pattern joins every
    // word from command_words with |.
    for (const CompletionCommand& entry : commands)
      if (entry.spec == child) arms += fmt::format("        {}) {} ;;\n", pattern, function_name(fn, entry));
  }
  // The '*::arg:->args' spec trims $words to the remaining arguments, so $words[1] is the
  // subcommand here. curcontext gains the subcommand so that nested styles apply.
  return "  case $state in\n    args)\n      curcontext=\"${curcontext%:*:*}:" + fn + "-$words[1]:\"\n"
         "      case $words[1] in\n" + arms + "      esac ;;\n  esac\n";
}

std::string command_function(const std::string& fn, const CompletionCommand& command,
                             const std::vector<CompletionCommand>& commands, const ValueLists& lists) {
  const std::string name = function_name(fn, command);
  const bool has_children = !command.children.empty();
  std::string specs;
  for (const CompletionOption& option : command.options)
    for (const std::string& spec : option_specs(fn, option, lists)) specs += " \\\n    " + posix_quote(spec);
  for (const CompletionPositional& positional : command.positionals)
    specs += " \\\n    " + posix_quote(positional_spec(fn, positional, lists));
  // Commands with children end their spec list with the subcommand position, plus a catch-all that
  // switches to the args state handled by dispatch_block.
  if (has_children) specs += " \\\n    " + posix_quote(":command:" + name + "_commands") + " \\\n    '*::arg:->args'";
  std::string out;
  if (has_children) out += commands_function(name, command) + "\n";
  out += name + "() {\n  local curcontext=\"$curcontext\" state state_descr line\n  local -A opt_args\n";
  // -s allows stacked single-letter options, -S stops completing options after --, and -C lets the
  // ->args action set $state.
  out += "  _arguments -s -S -C" + specs + "\n";
  if (has_children) out += dispatch_block(fn, command, commands);
  return out + "}\n";
}

}  // namespace

std::string zsh_script(const CommandSpec& root, std::string_view program) {
  const auto commands = completion_commands(root);
  const auto lists = value_lists(commands);
  const std::string fn = "_" + identifier(program);
  std::string out = fmt::format("#compdef {0}\n\n# zsh completion for {0}; generated by `{0} completion zsh`.\n\n",
                                program);
  for (std::size_t i = 0; i < lists.lists.size(); ++i)
    out += zsh_list_function(fn, i, lists.lists[i], false) + "\n" + zsh_list_function(fn, i, lists.lists[i], true) + "\n";
  for (const CompletionCommand& command : commands) out += command_function(fn, command, commands, lists) + "\n";
  // When the file runs as the autoloaded function itself ($funcstack[1] equals its name), it
  // completes at once. Otherwise it registers the function for the program with compdef.
  out += fmt::format("if [ \"$funcstack[1]\" = {0} ]; then\n  {1} \"$@\"\nelse\n  compdef {1} {2}\nfi\n",
                     posix_quote(fn), fn, posix_quote(program));
  return out;
}

}  // namespace vlk
