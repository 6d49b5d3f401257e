/*
 * Writes a PowerShell script that registers a native argument completer for the program. Its
 * script block first defines hashtables keyed by each command's space-joined path: value lists by
 * index, child word to path pairs, offered subcommands, options and positionals. POWERSHELL_ENGINE
 * then walks the elements that end before the cursor, tracking the reached path, a pending value
 * option, "--" and the positional count, and emits CompletionResult objects. The engine text also
 * closes the script block, so it must come last. Every table shares one ValueLists, so list
 * indices agree.
 */
#include <functional>

#include <fmt/format.h>

#include "completion/completion_model.hpp"
#include "completion/scripts.hpp"
#include "completion/shell_quote.hpp"

namespace vlk {
namespace {

// The walk and the offers, inside the completer; the tables come before it.
constexpr std::string_view POWERSHELL_ENGINE = R"(
    function Find-Option([string]$Path, [string]$Word) {
        foreach ($option in $options[$Path]) {
            foreach ($candidate in $option.Words) {
                if ($candidate -ceq $Word) { return $option }
            }
        }
        return $null
    }
    function Find-Child([string]$Path, [string]$Word) {
        foreach ($child in $children[$Path]) {
            if ($child.Word -ceq $Word) { return $child.Path }
        }
        return $null
    }
    function Out-Candidates($Pairs, [string]$Prefix, [string]$Type) {
        foreach ($pair in $Pairs) {
            $text = $Prefix + $pair.Text
            if ($text.StartsWith($wordToComplete, [System.StringComparison]::Ordinal)) {
                [System.Management.Automation.CompletionResult]::new($text, $pair.Text, $Type, $pair.Help)
            }
        }
    }
    # One value: a path, or the item after the last comma of a list.
    function Out-Value($Spec, [string]$Piece, [string]$Prefix) {
        if ($Spec.Kind -ceq 'files') {
            [System.Management.Automation.CompletionCompleters]::CompleteFilename($Piece)
            return
        }
        if ($Spec.Kind -cne 'choices') { return }
        $head = ''
        if ($Spec.Sep -and $Piece.Contains(',')) {
            $head = $Piece.Substring(0, $Piece.LastIndexOf(',') + 1)
        }
        Out-Candidates $lists[$Spec.List] ($Prefix + $head) 'ParameterValue'
    }

    $path = ''
    $pending = $null
    $dashdash = $false
    $npos = 0
    foreach ($element in @($commandAst.CommandElements | Select-Object -Skip 1)) {
        if ($element.Extent.EndOffset -ge $cursorPosition) { break }
        $word = $element.ToString()
        if ($null -ne $pending) {
            $pending = $null
        } elseif ($dashdash) {
            $npos++
        } elseif ($word -ceq '--') {
            $dashdash = $true
        } elseif ($word.StartsWith('-') -and $word -cne '-') {
            $option = Find-Option $path $word
            if ($null -ne $option -and $option.Kind -cne 'none') { $pending = $option }
        } else {
            $child = Find-Child $path $word
            if ($null -ne $child) {
                $path = $child
                $npos = 0
            } else {
                $npos++
            }
        }
    }

    if ($null -ne $pending) {
        Out-Value $pending $wordToComplete ''
        return
    }
    if (-not $dashdash -and $wordToComplete.StartsWith('-')) {
        if ($wordToComplete.StartsWith('--') -and $wordToComplete.Contains('=')) {
            $name = $wordToComplete.Substring(0, $wordToComplete.IndexOf('='))
            $option = Find-Option $path $name
            if ($null -ne $option) {
                Out-Value $option $wordToComplete.Substring($name.Length + 1) ($name + '=')
            }
            return
        }
        foreach ($option in $options[$path]) {
            Out-Candidates @($option.Words | ForEach-Object { @{ Text = $_; Help = $option.Help } }) '' 'ParameterName'
        }
        return
    }
    if ($npos -eq 0 -and -not $dashdash) {
        Out-Candidates $commands[$path] '' 'ParameterValue'
    }
    $here = @($positionals[$path])
    if ($here.Count -gt 0) {
        if ($npos -lt $here.Count) {
            Out-Value $here[$npos] $wordToComplete ''
        } elseif ($here[-1].Multiple) {
            Out-Value $here[-1] $wordToComplete ''
        }
    }
}
)";


std::string powershell_pair(std::string_view name, std::string_view help) {
  // Help falls back to the name when empty, so each candidate carries a non-empty tooltip text for
  // CompletionResult. one_line keeps that text on one line.
  return fmt::format("@{{ Text = {}; Help = {} }}", powershell_quote(name), powershell_quote(one_line(help.empty() ? name : help)));
}

std::string bool_text(bool value) { return value ? "$true" : "$false"; }

// The kind strings are the ones the engine compares with -ceq. List matters only for choices,
// where it keys $lists; a delimited option on the second list gives Kind choices, List 1 and Sep
// $true.
std::string powershell_value_spec(ValueCompletion kind, std::span<const Choice> choices, bool delimited, const ValueLists& lists) {
  std::string_view name = "none";
  if (kind == ValueCompletion::Choices) name = "choices";
  else if (kind == ValueCompletion::Files) name = "files";
  else if (kind == ValueCompletion::Free) name = "free";
  return fmt::format("Kind = {}; List = {}; Sep = {}", powershell_quote(name),
                     kind == ValueCompletion::Choices ? lists.index_of(choices) : 0, bool_text(delimited));
}

// An empty vector gives @(). Otherwise each item goes on its own line at indent plus four spaces,
// with a comma after all but the last and the closing parenthesis on its own line at indent. The
// @( ) form keeps even a single item an array.
std::string array_of(const std::vector<std::string>& items, std::string_view indent) {
  if (items.empty()) return "@()";
  std::string out = "@(";
  for (std::size_t i = 0; i < items.size(); ++i)
    out += fmt::format("\n{}    {}{}", indent, items[i], i + 1 < items.size() ? "," : "");
  return out + fmt::format("\n{})", indent);
}

// The keys are the integer indices of ValueLists, which are the values Spec.List looks up.
std::string powershell_lists_table(const ValueLists& lists) {
  std::string out = "    $lists = @{\n";
  for (std::size_t i = 0; i < lists.lists.size(); ++i) {
    std::vector<std::string> items;
    for (const Choice& choice : lists.lists[i]) items.push_back(powershell_pair(choice.name, choice.help));
    out += fmt::format("        {} = {}\n", i, array_of(items, "        "));
  }
  return out + "    }\n";
}

// Writes one hashtable entry per command, keyed by its quoted key; the empty key stands for the
// top level.
std::string powershell_per_command_table(std::string_view name, const std::vector<CompletionCommand>& commands,
                              const std::function<std::vector<std::string>(const CompletionCommand&)>& items) {
  std::string out = fmt::format("    ${} = @{{\n", name);
  for (const CompletionCommand& command : commands)
    out += fmt::format("        {} = {}\n", powershell_quote(command.key()), array_of(items(command), "        "));
  return out + "    }\n";
}

// Every name and alias, hidden ones too, maps to the child's full path, so under "cache" both
// "warm" and an alias "w" give Path "cache warm". Find-Child returns the first case-sensitive
// match.
std::vector<std::string> children_items(const CompletionCommand& command) {
  std::vector<std::string> items;
  for (const CommandSpec* child : command.children) {
    const std::string target = command.key().empty() ? std::string(child->name)
                                                     : fmt::format("{} {}", command.key(), child->name);
    for (std::string_view word : command_words(*child))
      items.push_back(fmt::format("@{{ Word = {}; Path = {} }}", powershell_quote(word), powershell_quote(target)));
  }
  return items;
}

// Only names and visible aliases are offered, with the child's about text as help.
std::vector<std::string> commands_items(const CompletionCommand& command) {
  std::vector<std::string> items;
  for (const CommandSpec* child : command.children)
    for (std::string_view word : offered_words(*child)) items.push_back(powershell_pair(word, child->about));
  return items;
}

// Each option carries all its words, so Find-Option matches the short or long form alike. The
// engine lists each word as its own ParameterName candidate.
std::vector<std::string> options_items(const CompletionCommand& command, const ValueLists& lists) {
  std::vector<std::string> items;
  for (const CompletionOption& option : command.options) {
    std::string words;
    for (const std::string& word : option_words(option)) words += (words.empty() ? "" : ", ") + powershell_quote(word);
    items.push_back(fmt::format("@{{ Words = @({}); Help = {}; {} }}", words, powershell_quote(one_line(option.help)),
                                powershell_value_spec(option.values, option.choices, option.delimited, lists)));
  }
  return items;
}

// Positionals never split at commas. Multiple lets the engine keep completing from the last
// positional after npos passes the end of the list.
std::vector<std::string> positionals_items(const CompletionCommand& command, const ValueLists& lists) {
  std::vector<std::string> items;
  for (const CompletionPositional& positional : command.positionals)
    items.push_back(fmt::format("@{{ {}; Multiple = {} }}",
                                powershell_value_spec(positional.values, positional.choices, false, lists),
                                bool_text(positional.multiple)));
  return items;
}

}  // namespace

std::string powershell_script(const CommandSpec& root, std::string_view program) {
  const auto commands = completion_commands(root);
  const auto lists = value_lists(commands);
  // The raw name goes into the header comment and the quoted name into -CommandName. The param
  // block names the three values the engine reads.
  std::string out = fmt::format(
      "# PowerShell completion for {0}; generated by `{0} completion powershell`.\n\n"
      "Register-ArgumentCompleter -Native -CommandName {1} -ScriptBlock {{\n"
      "    param($wordToComplete, $commandAst, $cursorPosition)\n\n",
      program, powershell_quote(program));
  // The tables are written in the order lists, children, commands, options, positionals, all ahead
  // of the engine functions that read them.
  out += powershell_lists_table(lists);
  out += powershell_per_command_table("children", commands, children_items);
  out += powershell_per_command_table("commands", commands, commands_items);
  out += powershell_per_command_table("options", commands,
                           [&](const CompletionCommand& command) { return options_items(command, lists); });
  out += powershell_per_command_table("positionals", commands,
                           [&](const CompletionCommand& command) { return positionals_items(command, lists); });
  out += POWERSHELL_ENGINE;
  return out;
}

}  // namespace vlk
