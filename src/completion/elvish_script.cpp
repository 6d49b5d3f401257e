/*
 * Writes an Elvish script that registers an argument completer for the program. The completer body
 * first defines data tables keyed by each command's space-joined path: value lists, child words
 * mapped to child paths, offered subcommands, options and positionals. ELVISH_ENGINE follows; it
 * reads those tables, walks the typed words and offers candidates. The engine text also closes the
 * lambda opened in the header, so it must come last. All tables come from one completion_commands
 * result and one ValueLists, so list indices agree between the option specs and the lists table.
 */
#include <functional>

#include <fmt/format.h>

#include "completion/completion_model.hpp"
#include "completion/scripts.hpp"
#include "completion/shell_quote.hpp"

namespace vlk {
namespace {

// The walk and the offers, inside the completer; the tables come before it.
constexpr std::string_view ELVISH_ENGINE = R"(
    fn find-option {|path word|
        for option $options[$path] {
            if (has-value $option[words] $word) {
                put $option
                return
            }
        }
        put $nil
    }
    fn offer {|pairs prefix|
        for pair $pairs {
            var text = $prefix$pair[0]
            if (==s $pair[1] '') {
                edit:complex-candidate $text
            } else {
                edit:complex-candidate $text &display=$text'  '$pair[1]
            }
        }
    }
    # One value: a path, or the item after the last comma of a list.
    fn complete-value {|spec piece prefix|
        if (==s $spec[kind] files) {
            edit:complete-filename $piece
            return
        }
        if (!=s $spec[kind] choices) {
            return
        }
        var head = ''
        if (and $spec[sep] (str:contains $piece ',')) {
            set head = (str:join ',' [(str:split ',' $piece)][..-1])','
        }
        offer $lists[$spec[list]] $prefix$head
    }

    # A function, so that `return` ends the completion.
    fn complete {|@words|
        var path = ''
        var pending = $nil
        var dashdash = $false
        var npos = 0
        for word $words[1..-1] {
            if (not-eq $pending $nil) {
                set pending = $nil
            } elif $dashdash {
                set npos = (+ $npos 1)
            } elif (==s $word '--') {
                set dashdash = $true
            } elif (and (str:has-prefix $word '-') (!=s $word '-')) {
                var option = (find-option $path $word)
                if (and (not-eq $option $nil) (!=s $option[kind] none)) {
                    set pending = $option
                }
            } elif (has-key $children[$path] $word) {
                set path = $children[$path][$word]
                set npos = 0
            } else {
                set npos = (+ $npos 1)
            }
        }

        var cur = $words[-1]
        if (not-eq $pending $nil) {
            complete-value $pending $cur ''
            return
        }
        if (and (not $dashdash) (str:has-prefix $cur '-')) {
            if (and (str:has-prefix $cur '--') (str:contains $cur '=')) {
                var name = [(str:split '=' $cur)][0]
                var option = (find-option $path $name)
                if (not-eq $option $nil) {
                    complete-value $option (str:trim-prefix $cur $name'=') $name'='
                }
                return
            }
            for option $options[$path] {
                for word $option[words] {
                    edit:complex-candidate $word &display=$word'  '$option[help]
                }
            }
            return
        }
        if (and (== $npos 0) (not $dashdash)) {
            offer $commands[$path] ''
        }
        var here = $positionals[$path]
        if (> (count $here) 0) {
            var spec = $here[-1]
            if (< $npos (count $here)) {
                set spec = $here[$npos]
            }
            if (or (< $npos (count $here)) $spec[multiple]) {
                complete-value $spec $cur ''
            }
        }
    }
    complete $@words
}
)";

std::string quote(std::string_view text) { return elvish_quote(text); }

// Gives a two-item list of the name and its one-line help. The engine's offer shows the help
// beside the name only when the help is not empty.
std::string pair(std::string_view name, std::string_view help) {
  return fmt::format("[{} {}]", quote(name), quote(one_line(help)));
}

// These are the strings the engine compares $spec[kind] with, so the two must stay in step.
std::string kind_name(ValueCompletion kind) {
  switch (kind) {
    case ValueCompletion::None: return "none";
    case ValueCompletion::Choices: return "choices";
    case ValueCompletion::Files: return "files";
    case ValueCompletion::Free: return "free";
  }
  return "none";
}

// Lists are written in ValueLists order, so position N here is the index that value_spec puts in
// &list.
std::string lists_table(const ValueLists& lists) {
  std::string out = "    var lists = [\n";
  for (std::span<const Choice> list : lists.lists) {
    out += "        [";
    for (const Choice& choice : list) out += pair(choice.name, choice.help) + " ";
    out += "]\n";
  }
  return out + "    ]\n";
}

// Gives map pairs to splice into an option or positional map, e.g. "&kind=choices &list=2
// &sep=$true" for a comma-delimited option using the third list. Non-choice kinds get list 0,
// which complete-value never reads because it returns before reaching the list.
std::string value_spec(ValueCompletion kind, std::span<const Choice> choices, bool delimited, const ValueLists& lists) {
  return fmt::format("&kind={} &list={} &sep=${}", kind_name(kind),
                     kind == ValueCompletion::Choices ? lists.index_of(choices) : 0, delimited ? "true" : "false");
}

// Builds one map from each command key to a list holding that command's entries. For example,
// "cache warm" is the key for that subcommand, and the empty key stands for the top level.
std::string elvish_per_command_table(std::string_view name, const std::vector<CompletionCommand>& commands,
                              const std::function<std::string(const CompletionCommand&)>& entries) {
  std::string out = fmt::format("    var {} = [\n", name);
  for (const CompletionCommand& command : commands)
    out += fmt::format("        &{}=[{}]\n", quote(command.key()), entries(command));
  return out + "    ]\n";
}

// Every name and alias, visible or not, maps to the child's full path, so "w" and "warm" under
// "cache" both lead to "cache warm". With no children, the lone "&" makes the entry [&], an empty
// map that has-key accepts.
std::string children_entries(const CompletionCommand& command) {
  std::string out;
  for (const CommandSpec* child : command.children) {
    const std::string target = command.key().empty() ? std::string(child->name)
                                                     : fmt::format("{} {}", command.key(), child->name);
    for (std::string_view word : command_words(*child)) out += fmt::format("&{}={} ", quote(word), quote(target));
  }
  return out.empty() ? "&" : out;
}

// Only names and visible aliases are offered, each paired with the child's about text.
std::string commands_entries(const CompletionCommand& command) {
  std::string out;
  for (const CommandSpec* child : command.children)
    for (std::string_view word : offered_words(*child)) out += pair(word, child->about) + " ";
  return out;
}

// Each option becomes a map of its words, its one-line help and its value spec, one option per
// line. find-option matches a typed word against the words list.
std::string options_entries(const CompletionCommand& command, const ValueLists& lists) {
  std::string out;
  for (const CompletionOption& option : command.options) {
    std::string words;
    for (const std::string& word : option_words(option)) words += quote(word) + " ";
    out += fmt::format("\n            [&words=[{}] &help={} {}]", words, quote(one_line(option.help)),
                       value_spec(option.values, option.choices, option.delimited, lists));
  }
  return out + "\n        ";
}

// Positionals never split at commas, so &sep is always false. &multiple lets the engine keep using
// the last positional once the count passes the end of the list.
std::string positionals_entries(const CompletionCommand& command, const ValueLists& lists) {
  std::string out;
  for (const CompletionPositional& positional : command.positionals)
    out += fmt::format("[{} &multiple=${}] ", value_spec(positional.values, positional.choices, false, lists),
                       positional.multiple ? "true" : "false");
  return out;
}

}  // namespace

// The header uses the program name twice: raw in the comment line, and quoted as the arg-completer
// key.
std::string elvish_script(const CommandSpec& root, std::string_view program) {
  const auto commands = completion_commands(root);
  const auto lists = value_lists(commands);
  std::string out = fmt::format("# elvish completion for {0}; generated by `{0} completion elvish`.\n\nuse str\n\n"
                                "set edit:completion:arg-completer[{1}] = {{|@words|\n",
                                program, quote(program));
  out += lists_table(lists);
  out += elvish_per_command_table("children", commands, children_entries);
  out += elvish_per_command_table("commands", commands, commands_entries);
  out += elvish_per_command_table("options", commands,
                           [&](const CompletionCommand& command) { return options_entries(command, lists); });
  out += elvish_per_command_table("positionals", commands,
                           [&](const CompletionCommand& command) { return positionals_entries(command, lists); });
  out += ELVISH_ENGINE;
  return out;
}

}  // namespace vlk
