/*
 * Writes a fish completion script made of complete lines. Each line is guarded by a condition that
 * holds only when the walked command path equals one command's key. Helper functions named after
 * the program come first: the generated child lookup and takes-value tests, the engine's path
 * walk, and one values function per distinct list. A blanket -f line turns off file completion,
 * and only path-valued options and positionals turn it back on with -F.
 */
#include <fmt/format.h>

#include "completion/completion_model.hpp"
#include "completion/scripts.hpp"
#include "completion/shell_quote.hpp"

namespace vlk {
namespace {

// The walk over the words before the cursor; "@F@" is the function prefix.
constexpr std::string_view FISH_ENGINE = R"(
# Prints the command the command line has reached: "" for the top level,
# "cache warm" for a subcommand.
function @F@_path
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l path ''
    set -l pending 0
    set -l dashdash 0
    for word in $tokens
        if test $pending = 1
            set pending 0
        else if test $dashdash = 1
            continue
        else if test "$word" = '--'
            set dashdash 1
        else if string match -q -- '-?*' "$word"
            @F@_takes_value "$path" "$word"; and set pending 1
        else if set -l child (@F@_child "$path" "$word")
            set path $child
        end
    end
    printf '%s\n' "$path"
end

function @F@_at --argument-names wanted
    set -l here (@F@_path)
    test "$here" = "$wanted"
end

# The piece before the last comma of the value being typed, so that a
# comma-separated list completes one item at a time.
function @F@_list_head
    set -l token (commandline -ct)
    set token (string replace -r -- '^-[^=]*=' '' "$token")
    string match -q -- '*,*' "$token"; or return 0
    string replace -r -- '[^,]*$' '' "$token"
end
)";

// Candidates given with -a are expanded once more by fish: escape all but
// plain word characters.
std::string candidate_word(std::string_view word) {
  std::string escaped;
  for (char c : word) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == ',' || c == '+';
    if (!plain) escaped += '\\';
    escaped += c;
  }
  return fish_quote(escaped);
}

std::string fish_list_function(const std::string& fn, std::size_t index, std::span<const Choice> list) {
  std::string pairs;
  for (const Choice& choice : list) {
    // Empty help falls back to the name, so every printed line has a description.
    const std::string help = choice.help.empty() ? std::string(choice.name) : one_line(choice.help);
    pairs += fmt::format(" \\\n        $head{} {}", fish_quote(choice.name), fish_quote(help));
  }
  // With delimited set to 1, head becomes the typed text up to its last comma and is prefixed to
  // every name; typed "a,b" with names x and y gives "a,x" and "a,y". The test -n line turns an
  // empty substitution back into one empty string, so $head still expands to a word. printf prints
  // name, tab, help, the form fish reads as candidate and description.
  return fmt::format("function {0}_values_{1} --argument-names delimited\n    set -l head ''\n"
                     "    test \"$delimited\" = 1; and set head ({0}_list_head)\n"
                     "    test -n \"$head\"; or set head ''\n"
                     "    printf '%s\\t%s\\n'{2}\nend\n",
                     fn, index, pairs);
}

std::string contains_test(std::string_view path, const std::vector<std::string>& words) {
  // Holds only when the walked path equals this key and the word is one of the listed words.
  std::string out = fmt::format("test \"$path\" = {}; and contains -- \"$word\"", fish_quote(path));
  for (const std::string& word : words) out += " " + fish_quote(word);
  return out;
}

std::string fish_child_function(const std::string& fn, const std::vector<CompletionCommand>& commands) {
  std::string out = fmt::format("function {}_child --argument-names path word\n", fn);
  for (const CompletionCommand& command : commands) {
    for (const CommandSpec* child : command.children) {
      std::vector<std::string> words;
      for (std::string_view word : command_words(*child)) words.emplace_back(word);
      const std::string target = command.key().empty() ? std::string(child->name)
                                                       : fmt::format("{} {}", command.key(), child->name);
      // Writes one block per parent and child pair. A match prints the child's full path and
      // succeeds; falling past every block returns 1, which _path reads as "not a subcommand".
      out += fmt::format("    if {}\n        printf '%s\\n' {}\n        return 0\n    end\n",
                         contains_test(command.key(), words), fish_quote(target));
    }
  }
  return out + "    return 1\nend\n";
}

std::string takes_value_function(const std::string& fn, const std::vector<CompletionCommand>& commands) {
  std::string out = fmt::format("function {}_takes_value --argument-names path word\n", fn);
  for (const CompletionCommand& command : commands) {
    std::vector<std::string> words;
    for (const CompletionOption& option : command.options)
      if (option.takes_value())
        for (std::string& word : option_words(option)) words.push_back(std::move(word));
    // Commands whose options all lack values add no line. A match makes _path treat the next word
    // as that option's value and skip it.
    if (!words.empty()) out += fmt::format("    {}; and return 0\n", contains_test(command.key(), words));
  }
  return out + "    return 1\nend\n";
}

std::string value_flags(const std::string& fn, ValueCompletion kind, std::span<const Choice> choices, bool delimited,
                        const ValueLists& lists) {
  switch (kind) {
    case ValueCompletion::Choices:
      // The command substitution is quoted so it reaches complete intact and fish runs it at
      // completion time. -x asks for an argument and keeps files out.
      return fmt::format(" -x -a {}",
                         fish_quote(fmt::format("({}_values_{} {})", fn, lists.index_of(choices), delimited ? 1 : 0)));
    // -r -F means the option needs an argument, and files are offered despite the blanket -f.
    case ValueCompletion::Files: return " -r -F";
    case ValueCompletion::Free: return " -x";
    case ValueCompletion::None: return "";
  }
  return "";
}

// All lines for one command share head, whose -n condition runs _at with this command's key. They
// list subcommand words, then options, then positionals with choices or files; Free and None
// positionals add no line.
std::string complete_lines(const std::string& fn, std::string_view program, const CompletionCommand& command,
                           const ValueLists& lists) {
  const std::string head =
      fmt::format("complete -c {} -n {}", fish_quote(program), fish_quote(fmt::format("{}_at {}", fn, fish_quote(command.key()))));
  std::string out;
  for (const CommandSpec* child : command.children)
    for (std::string_view word : offered_words(*child))
      out += fmt::format("{} -a {} -d {}\n", head, candidate_word(word), fish_quote(one_line(child->about)));
  for (const CompletionOption& option : command.options) {
    std::string names;
    if (option.short_name != 0) names += fmt::format(" -s {}", fish_quote(std::string(1, option.short_name)));
    if (!option.long_name.empty()) names += fmt::format(" -l {}", fish_quote(option.long_name));
    out += fmt::format("{}{} -d {}{}\n", head, names, fish_quote(one_line(option.help)),
                       value_flags(fn, option.values, option.choices, option.delimited, lists));
  }
  for (const CompletionPositional& positional : command.positionals) {
    // Positionals never split at commas, so their values function gets 0.
    if (positional.values == ValueCompletion::Choices)
      out += fmt::format("{} -a {}\n", head,
                         fish_quote(fmt::format("({}_values_{} 0)", fn, lists.index_of(positional.choices))));
    else if (positional.values == ValueCompletion::Files)
      out += head + " -F\n";
  }
  return out;
}

}  // namespace

std::string fish_script(const CommandSpec& root, std::string_view program) {
  const auto commands = completion_commands(root);
  const auto lists = value_lists(commands);
  // Function names are "__" plus the program name reduced to identifier characters, e.g.
  // "__my_tool". @F@ in the engine text is replaced with this name.
  const std::string fn = "__" + identifier(program);
  std::string out = fmt::format("# fish completion for {0}; generated by `{0} completion fish`.\n\n", program);
  out += fish_child_function(fn, commands) + "\n" + takes_value_function(fn, commands);
  out += replace_all(FISH_ENGINE, "@F@", fn) + "\n";
  for (std::size_t i = 0; i < lists.lists.size(); ++i) out += fish_list_function(fn, i, lists.lists[i]) + "\n";
  out += fmt::format("# Files only where an argument takes a path.\ncomplete -c {} -f\n", fish_quote(program));
  for (const CompletionCommand& command : commands) out += complete_lines(fn, program, command, lists);
  return out;
}

}  // namespace vlk
