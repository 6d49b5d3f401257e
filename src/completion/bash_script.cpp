/*
 * Builds the bash completion script for the command table as one text: data arrays and lookup
 * functions generated from the completion model, followed by a fixed engine that walks the typed
 * words. Every generated function matches on "$1 $2", a command path key and a word or index, and
 * answers through REPLY or the three _kind/_sep/_list variables, which the engine reads right
 * after each call. The engine's "@F@" placeholders are replaced by the same function prefix used
 * for the generated parts, so the names on both sides match.
 */
#include <fmt/format.h>

#include "completion/completion_model.hpp"
#include "completion/scripts.hpp"
#include "completion/shell_quote.hpp"

namespace vlk {
namespace {

// The walk and the value completion; "@F@" stands for the function prefix.
constexpr std::string_view BASH_ENGINE = R"(
# Completes one value: the piece after the last separator of a
# comma-separated list, or a path.
@F@_complete_value() {
    local piece=$1 prefix=$2 head= value ref
    case $@F@_kind in
        files)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$piece") ;;
        choices)
            if [[ -n $@F@_sep && $piece == *"$@F@_sep"* ]]; then
                head=${piece%"$@F@_sep"*}$@F@_sep
                piece=${piece##*"$@F@_sep"}
            fi
            ref="$@F@_list[@]"
            for value in "${!ref}"; do
                [[ $value == "$piece"* ]] && COMPREPLY+=("$prefix$head$value")
            done ;;
    esac
}

@F@_offer() {
    local ref="$1[@]" value
    for value in "${!ref}"; do
        [[ $value == "$2"* ]] && COMPREPLY+=("$value")
    done
}

@F@() {
    local cur=${COMP_WORDS[COMP_CWORD]} path= pending= word i npos=0 dashdash=0
    local REPLY= @F@_kind= @F@_sep= @F@_list=
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -n $pending ]]; then
            # "--opt=value" arrives as three words when "=" breaks words.
            [[ $word == = ]] || pending=
            continue
        fi
        if ((dashdash)); then
            npos=$((npos + 1))
            continue
        fi
        case $word in
            --) dashdash=1 ;;
            -?*) @F@_option "$path" "$word" && pending=$word ;;
            *)
                if @F@_child "$path" "$word"; then
                    path=$REPLY npos=0
                else
                    npos=$((npos + 1))
                fi ;;
        esac
    done
    if [[ -n $pending ]]; then
        [[ $cur == = ]] && cur=
        @F@_option "$path" "$pending"
        @F@_complete_value "$cur" ''
        return 0
    fi
    if ((!dashdash)); then
        case $cur in
            --*=*)
                @F@_option "$path" "${cur%%=*}" && @F@_complete_value "${cur#*=}" "${cur%%=*}="
                return 0 ;;
            -*)
                @F@_options "$path" && @F@_offer "$REPLY" "$cur"
                return 0 ;;
        esac
    fi
    if ((npos == 0 && !dashdash)) && @F@_commands "$path"; then
        @F@_offer "$REPLY" "$cur"
    fi
    @F@_positional "$path" "$npos" && @F@_complete_value "$cur" ''
    return 0
}
)";

// Gives a bash array literal with each word quoted by posix_quote and separated by one space; an
// empty vector gives "()", an empty array.
std::string word_array(const std::vector<std::string>& words) {
  std::string out = "(";
  for (std::size_t i = 0; i < words.size(); ++i) out += (i ? " " : "") + posix_quote(words[i]);
  return out + ")";
}

// Joins the quoted alternatives with "|" for a case arm. Quoting keeps the space inside a "key
// word" pair literal, so it is matched as one pattern and not split.
std::string pattern(const std::vector<std::string>& alternatives) {
  std::string out;
  for (std::size_t i = 0; i < alternatives.size(); ++i) out += (i ? "|" : "") + posix_quote(alternatives[i]);
  return out;
}

// Writes one array per distinct value list, numbered by its position in lists.lists;
// value_assignments names the same array through lists.index_of, so the two numberings must agree.
std::string list_arrays(const std::string& fn, const ValueLists& lists) {
  std::string out;
  for (std::size_t i = 0; i < lists.lists.size(); ++i) {
    std::vector<std::string> names;
    for (const Choice& choice : lists.lists[i]) names.emplace_back(choice.name);
    out += fmt::format("{}_values_{}={}\n", fn, i, word_array(names));
  }
  return out;
}

// What one value completes to, as assignments of the engine's variables.
std::string value_assignments(const std::string& fn, ValueCompletion kind, std::span<const Choice> choices,
                              bool delimited, const ValueLists& lists) {
  // For choices the engine later expands _list indirectly with ${!ref}, so _list holds an array
  // name, not the values. _sep is "," only for delimited options, and '' otherwise, which turns
  // off splitting. Any other kind sets "free", which the engine's case has no branch for, so
  // nothing is offered.
  switch (kind) {
    case ValueCompletion::Choices:
      return fmt::format("{0}_kind=choices {0}_sep={1} {0}_list={0}_values_{2}", fn, delimited ? "," : "''",
                         lists.index_of(choices));
    case ValueCompletion::Files: return fn + "_kind=files";
    default: return fn + "_kind=free";
  }
}

// At the top level the key is empty, so a pattern is " word", which is what "$1 $2" gives when
// PATH is empty. REPLY is always set to the child's own name, so an alias leads to the same path
// key as the name.
std::string bash_child_function(const std::string& fn, const std::vector<CompletionCommand>& commands) {
  std::string out = fmt::format("# Sets REPLY to the command that WORD names under PATH.\n{}_child() {{\n"
                                "    case \"$1 $2\" in\n", fn);
  for (const CompletionCommand& command : commands) {
    for (const CommandSpec* child : command.children) {
      std::vector<std::string> keys;
      for (std::string_view word : command_words(*child)) keys.push_back(fmt::format("{} {}", command.key(), word));
      const std::string target = command.key().empty() ? std::string(child->name)
                                                       : fmt::format("{} {}", command.key(), child->name);
      out += fmt::format("        {}) REPLY={} ;;\n", pattern(keys), posix_quote(target));
    }
  }
  // Failing here makes the engine count the word as a positional instead of descending.
  return out + "        *) return 1 ;;\n    esac\n}\n";
}

std::string option_function(const std::string& fn, const std::vector<CompletionCommand>& commands,
                            const ValueLists& lists) {
  // The variables are cleared first so a value from an earlier match does not carry over. Only
  // options that take a value get an arm; a flag falls through to return 1, so the engine never
  // waits for a value after it.
  std::string out = fmt::format(
      "# Succeeds when OPTION takes a value under PATH, and says how it completes.\n{0}_option() {{\n"
      "    {0}_kind= {0}_sep= {0}_list=\n    case \"$1 $2\" in\n", fn);
  for (const CompletionCommand& command : commands) {
    for (const CompletionOption& option : command.options) {
      if (!option.takes_value()) continue;
      std::vector<std::string> keys;
      for (const std::string& word : option_words(option)) keys.push_back(fmt::format("{} {}", command.key(), word));
      out += fmt::format("        {}) {} ;;\n", pattern(keys),
                         value_assignments(fn, option.values, option.choices, option.delimited, lists));
    }
  }
  return out + "        *) return 1 ;;\n    esac\n}\n";
}

// Shared by the options and commands functions. Array and arm are numbered by the command's index,
// so names stay unique even when keys contain spaces.
std::string word_lists_function(const std::string& fn, std::string_view name, std::string_view comment,
                                const std::vector<CompletionCommand>& commands,
                                std::vector<std::string> (*words_of)(const CompletionCommand&)) {
  std::string arrays;
  std::string body = fmt::format("# {}\n{}_{}() {{\n    case $1 in\n", comment, fn, name);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const auto words = words_of(commands[i]);
    // A command with no words gets no arm, so the lookup fails and the engine's "&&" offers
    // nothing.
    if (words.empty()) continue;
    arrays += fmt::format("{}_{}_{}={}\n", fn, name, i, word_array(words));
    body += fmt::format("        {}) REPLY={}_{}_{} ;;\n", posix_quote(commands[i].key()), fn, name, i);
  }
  return arrays + body + "        *) return 1 ;;\n    esac\n}\n";
}

std::vector<std::string> options_of(const CompletionCommand& command) {
  std::vector<std::string> words;
  for (const CompletionOption& option : command.options)
    for (std::string& word : option_words(option)) words.push_back(std::move(word));
  return words;
}

std::vector<std::string> subcommands_of(const CompletionCommand& command) {
  std::vector<std::string> words;
  for (const CommandSpec* child : command.children)
    for (std::string_view word : offered_words(*child)) words.emplace_back(word);
  return words;
}

// Answers for a path and a positional index, as counted by the engine's npos since the last
// subcommand.
std::string positional_function(const std::string& fn, const std::vector<CompletionCommand>& commands,
                                const ValueLists& lists) {
  std::string out = fmt::format(
      "# Says how the positional value at INDEX under PATH completes.\n{0}_positional() {{\n"
      "    {0}_kind= {0}_sep= {0}_list=\n    case \"$1 $2\" in\n", fn);
  for (const CompletionCommand& command : commands) {
    for (std::size_t i = 0; i < command.positionals.size(); ++i) {
      const CompletionPositional& positional = command.positionals[i];
      // Free-text positionals get no arm; the function then returns 1 and the engine completes
      // nothing for them.
      if (positional.values != ValueCompletion::Choices && positional.values != ValueCompletion::Files) continue;
      // A positional that takes every remaining word answers for any index from its own on.
      const std::string key = fmt::format("{} {}", command.key(), i);
      // Arms follow positional order and case takes the first match, so the fixed index arms of
      // earlier positionals come before this wildcard arm. With a key of "search", "search 0" hits
      // the first arm and "search 5" hits 'search '*.
      const std::string arm = positional.multiple ? posix_quote(fmt::format("{} ", command.key())) + "*"
                                                  : posix_quote(key);
      out += fmt::format("        {}) {} ;;\n", arm,
                         value_assignments(fn, positional.values, positional.choices, false, lists));
    }
  }
  return out + "        *) return 1 ;;\n    esac\n}\n";
}

}  // namespace

// The generated functions are defined before the engine and registered last, so every name the
// engine calls already exists when bash runs the completion. The prefix is "_" plus
// identifier(program), which is also the completion function's name.
std::string bash_script(const CommandSpec& root, std::string_view program) {
  const auto commands = completion_commands(root);
  const auto lists = value_lists(commands);
  const std::string fn = "_" + identifier(program);
  std::string out = fmt::format("# bash completion for {0}; generated by `{0} completion bash`.\n\n", program);
  out += list_arrays(fn, lists) + "\n";
  out += bash_child_function(fn, commands) + "\n";
  out += option_function(fn, commands, lists) + "\n";
  out += word_lists_function(fn, "options", "Sets REPLY to the array of options under PATH.", commands, options_of);
  out += "\n";
  out += word_lists_function(fn, "commands", "Sets REPLY to the array of subcommands under PATH.", commands,
                             subcommands_of);
  out += "\n" + positional_function(fn, commands, lists);
  // Each "@F@" in the engine becomes the prefix, which also gives the engine's own state variables
  // names unique to this program.
  out += replace_all(BASH_ENGINE, "@F@", fn);
  out += fmt::format("\ncomplete -F {} {}\n", fn, posix_quote(program));
  return out;
}

}  // namespace vlk
