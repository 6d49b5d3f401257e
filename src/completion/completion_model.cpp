/*
 * Flattens the command tree into one CompletionCommand per command, in preorder, and supplies the
 * helpers the script writers share: list numbering, identifier cleaning and word lists. collect
 * adds each command's own visible arguments, then the root's global ones, then the parser's help
 * and version flags. value_lists must be built from that same vector so every writer numbers the
 * lists alike.
 */
#include "completion/completion_model.hpp"

#include <fmt/format.h>

#include "cli/help_text.hpp"

namespace vlk {
namespace {

// A fixed value list wins over the path type, so a path argument that has a list is completed from
// the list.
ValueCompletion value_completion(const ArgSpec& arg) {
  if (!arg.takes_value()) return ValueCompletion::None;
  if (arg.list != ValueList::None) return ValueCompletion::Choices;
  if (arg.type == ValueType::Path) return ValueCompletion::Files;
  return ValueCompletion::Free;
}

std::string option_word(const ArgSpec& arg) {
  return arg.long_name.empty() ? fmt::format("-{}", arg.short_name) : fmt::format("--{}", arg.long_name);
}

// Conflicts are declared on one side; they hold both ways.
std::vector<std::string> excludes_of(const ArgSpec& arg, std::span<const ArgSpec> siblings) {
  std::vector<std::string> out;
  for (const ArgSpec& other : siblings) {
    // Siblings are compared by address, so an argument never excludes itself. If A's
    // conflicts_with equals B's id, A lists B's word and B lists A's.
    if (&other == &arg) continue;
    if (arg.conflicts_with == other.id || other.conflicts_with == arg.id) out.push_back(option_word(other));
  }
  return out;
}

CompletionOption option_of(const ArgSpec& arg, std::span<const ArgSpec> siblings) {
  CompletionOption option;
  option.short_name = arg.short_name;
  option.long_name = arg.long_name;
  option.help = arg.help.view();
  option.values = value_completion(arg);
  if (option.takes_value()) option.value_name = arg.value_name;
  option.choices = choices_of(arg.list);
  option.delimited = arg.comma_delimited;
  option.repeatable = arg.action == ArgAction::Append || arg.action == ArgAction::Count;
  option.excludes = excludes_of(arg, siblings);
  return option;
}

CompletionPositional positional_of(const ArgSpec& arg) {
  return {arg.value_name, arg.help.view(), value_completion(arg), choices_of(arg.list), arg.required, arg.multiple};
}

// These flags leave values at None, so the scripts never expect a value after -h or -V.
CompletionOption parser_flag(char short_name, std::string_view long_name, std::string_view help) {
  CompletionOption option;
  option.short_name = short_name;
  option.long_name = long_name;
  option.help = help;
  return option;
}

void add_args(std::span<const ArgSpec> args, bool globals_only, CompletionCommand& out) {
  for (const ArgSpec& arg : args) {
    // Hidden arguments are never offered, and with globals_only set only global ones pass,
    // positionals included. The full span, hidden entries too, serves as the siblings for
    // conflicts.
    if (arg.hidden || (globals_only && !arg.global)) continue;
    if (arg.is_positional()) out.positionals.push_back(positional_of(arg));
    else out.options.push_back(option_of(arg, args));
  }
}

void collect(const CommandSpec& root, const CommandSpec& command, std::vector<std::string_view> path,
             std::vector<CompletionCommand>& out) {
  CompletionCommand entry;
  entry.path = path;
  entry.spec = &command;
  add_args(command.args, false, entry);
  // Every command below the root also accepts the root's global arguments, listed after its own.
  if (&command != &root) add_args(root.args, true, entry);
  entry.options.push_back(parser_flag('h', "help", HELP_FLAG_SHORT_TEXT));
  if (!command.version.empty()) entry.options.push_back(parser_flag('V', "version", VERSION_FLAG_TEXT));
  for (const CommandSpec& child : command.commands()) entry.children.push_back(&child);
  // Pushing the entry before recursing gives the promised preorder. Each child gets its own copy
  // of the path with its name appended.
  out.push_back(std::move(entry));
  for (const CommandSpec& child : command.commands()) {
    auto child_path = path;
    child_path.push_back(child.name);
    collect(root, child, std::move(child_path), out);
  }
}

}  // namespace

std::string CompletionCommand::key() const {
  std::string out;
  for (std::string_view name : path) {
    if (!out.empty()) out += ' ';
    out += name;
  }
  return out;
}

std::vector<CompletionCommand> completion_commands(const CommandSpec& root) {
  std::vector<CompletionCommand> out;
  collect(root, root, {}, out);
  return out;
}

// Lists are matched by identity, meaning data pointer and size, not by contents. A miss returns
// lists.size(), which value_lists reads as the signal to append.
std::size_t ValueLists::index_of(std::span<const Choice> list) const {
  for (std::size_t i = 0; i < lists.size(); ++i)
    if (lists[i].data() == list.data() && lists[i].size() == list.size()) return i;
  return lists.size();
}

ValueLists value_lists(const std::vector<CompletionCommand>& commands) {
  ValueLists out;
  auto add = [&](ValueCompletion kind, std::span<const Choice> list) {
    // Only Choices values register a list. Two options sharing one table get the same index, and a
    // second distinct table gets the next one.
    if (kind == ValueCompletion::Choices && out.index_of(list) == out.lists.size()) out.lists.push_back(list);
  };
  for (const CompletionCommand& command : commands) {
    for (const CompletionOption& option : command.options) add(option.values, option.choices);
    for (const CompletionPositional& positional : command.positionals) add(positional.values, positional.choices);
  }
  return out;
}

std::string identifier(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Each byte outside ASCII letters, digits and underscore becomes one underscore, so "my-tool"
    // gives "my_tool". A multi-byte character gives one underscore per byte.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    out += plain ? c : '_';
  }
  return out;
}

std::vector<std::string_view> offered_words(const CommandSpec& command) {
  std::vector<std::string_view> words{command.name};
  for (const AliasSpec& alias : command.aliases)
    if (alias.visible) words.push_back(alias.name);
  return words;
}

std::vector<std::string_view> command_words(const CommandSpec& command) {
  std::vector<std::string_view> words{command.name};
  for (const AliasSpec& alias : command.aliases) words.push_back(alias.name);
  return words;
}

std::vector<std::string> option_words(const CompletionOption& option) {
  std::vector<std::string> words;
  if (option.short_name != 0) words.push_back(fmt::format("-{}", option.short_name));
  if (!option.long_name.empty()) words.push_back(fmt::format("--{}", option.long_name));
  return words;
}

}  // namespace vlk
