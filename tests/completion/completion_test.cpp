/*
 * Checks the shell-completion layer against the command table from cli_command: the per-shell
 * quoting helpers, the flat model of commands and options that completion_commands builds, and the
 * script each shell gets. Expectations about commands, options and choices are read from that one
 * table wherever a test walks it, so a new command or option is checked without a hand-written
 * list.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "completion/completion_command.hpp"
#include "completion/completion_model.hpp"
#include "completion/scripts.hpp"
#include "completion/shell_quote.hpp"

namespace vlk {
namespace {

// One string with a quote, backquote, dollar, backslash, brackets and a colon shows each rule.
// POSIX closes, escapes and reopens the quote. Fish backslash-escapes the quote and the backslash.
// Elvish and PowerShell double the quote, and PowerShell doubles the typographic right quote too.
// Zsh spec text keeps the quote but escapes the backslash, the brackets and the colon.
TEST(ShellQuote, EachShellKeepsQuotesBackquotesAndDollarsLiteral) {
  const std::string text = "it's `vlk` $HOME \\ [x]: y";
  EXPECT_EQ(posix_quote(text), "'it'\\''s `vlk` $HOME \\ [x]: y'");
  EXPECT_EQ(fish_quote(text), "'it\\'s `vlk` $HOME \\\\ [x]: y'");
  EXPECT_EQ(elvish_quote(text), "'it''s `vlk` $HOME \\ [x]: y'");
  EXPECT_EQ(powershell_quote(text), "'it''s `vlk` $HOME \\ [x]: y'");
  EXPECT_EQ(powershell_quote("a\u2019b"), "'a\u2019\u2019b'");
  EXPECT_EQ(zsh_spec_escape(text), "it's `vlk` $HOME \\\\ \\[x\\]\\: y");
  // one_line turns each newline and each tab into a single space.
  EXPECT_EQ(one_line("a\nb\tc"), "a b c");
}

TEST(CompletionModel, EveryCommandWithItsOptionsTheGlobalsAndTheParserFlags) {
  const auto commands = completion_commands(cli_command());
  std::vector<std::string> keys;
  for (const auto& command : commands) keys.push_back(command.key());
  // Keys are command paths, empty for the root and space-joined for nested commands, in table
  // order.
  EXPECT_EQ(keys, (std::vector<std::string>{"", "search", "sources", "inspect", "mcp", "bench", "cache", "cache info",
                                            "cache warm", "cache clear", "doctor", "completion", "man", "help"}));
  // Index 8 is "cache warm" in the key list above. Its own options come first, then the globals,
  // then -h/--help, with each short word before its long one.
  const auto& warm = commands[8];
  std::vector<std::string> words;
  for (const auto& option : warm.options)
    for (const auto& word : option_words(option)) words.push_back(word);
  EXPECT_EQ(words, (std::vector<std::string>{"-s", "--source", "--dry-run", "-q", "--quiet", "-v", "--verbose",
                                             "--json", "--color", "--no-color", "--plain", "--no-progress",
                                             "--cache-dir", "--connect-timeout", "-h", "--help"}));
  // --source takes a comma-separated list whose names complete from its choices.
  EXPECT_TRUE(warm.options[0].delimited);
  EXPECT_EQ(warm.options[0].values, ValueCompletion::Choices);
  EXPECT_EQ(option_words(commands[0].options.back()), (std::vector<std::string>{"-V", "--version"}));
  // Returns a default option when the name is missing, so after a recorded failure the test never
  // dereferences end().
  const auto search_option = [&](std::string_view name) {
    const auto& options = commands[1].options;
    const auto found = std::ranges::find(options, name, &CompletionOption::long_name);
    EXPECT_NE(found, options.end()) << name;
    return found == options.end() ? CompletionOption{} : *found;
  };
  // The exclusion is recorded in both directions.
  EXPECT_EQ(search_option("refresh").excludes, (std::vector<std::string>{"--offline"}));
  EXPECT_EQ(search_option("offline").excludes, (std::vector<std::string>{"--refresh"}));
}

// Every command, alias, option word and accepted name reaches every script:
// read here from the same table, never listed by hand.
TEST(CompletionScripts, CarryTheWholeSurface) {
  const auto commands = completion_commands(cli_command());
  for (Shell shell : {Shell::Bash, Shell::Elvish, Shell::Fish, Shell::Powershell, Shell::Zsh}) {
    const std::string script = completion_script(shell, cli_command(), "vlk");
    for (const auto& command : commands) {
      for (const CommandSpec* child : command.children)
        for (std::string_view word : command_words(*child))
          EXPECT_NE(script.find(std::string(word)), std::string::npos) << shell_name(shell) << " " << word;
      // Option words are searched for with their leading dashes removed, so the match holds
      // however a shell writes the dashes.
      for (const auto& option : command.options) {
        for (const auto& word : option_words(option))
          EXPECT_NE(script.find(word.substr(word.find_first_not_of('-'))), std::string::npos)
              << shell_name(shell) << " " << word;
        for (const Choice& choice : option.choices)
          EXPECT_NE(script.find(std::string(choice.name)), std::string::npos) << shell_name(shell) << " " << choice.name;
      }
    }
  }
}

TEST(CompletionScripts, NameTheProgramTheyComplete) {
  // The name passed in, not a fixed one, goes into each script's registration line.
  EXPECT_NE(bash_script(cli_command(), "velkaris").find("complete -F _velkaris 'velkaris'\n"), std::string::npos);
  EXPECT_NE(zsh_script(cli_command(), "vlk").rfind("#compdef vlk\n", 0), std::string::npos);
  EXPECT_NE(fish_script(cli_command(), "vlk").find("complete -c 'vlk' -f\n"), std::string::npos);
  EXPECT_NE(elvish_script(cli_command(), "vlk").find("set edit:completion:arg-completer['vlk'] = {|@words|"),
            std::string::npos);
  EXPECT_NE(powershell_script(cli_command(), "vlk").find("-CommandName 'vlk' -ScriptBlock"), std::string::npos);
}

TEST(CompletionScripts, HelpTextsAreQuotedForEachShell) {
  // "(for `| less -R`)" and "each request's own deadline" come from the table.
  const std::string zsh = zsh_script(cli_command(), "vlk");
  // Inside a zsh spec, help text is single-quoted the POSIX way. Fish, elvish and PowerShell use
  // the quoting their own helpers showed above.
  EXPECT_NE(zsh.find("'always:Always color, even through a pipe (for `| less -R`)'"), std::string::npos);
  EXPECT_NE(zsh.find("request'\\''s own deadline"), std::string::npos);
  EXPECT_NE(fish_script(cli_command(), "vlk").find("request\\'s own deadline"), std::string::npos);
  EXPECT_NE(elvish_script(cli_command(), "vlk").find("request''s own deadline"), std::string::npos);
  EXPECT_NE(powershell_script(cli_command(), "vlk").find("request''s own deadline"), std::string::npos);
}

TEST(SaveHints, OnePerShell) {
  // Files that hold nothing else are overwritten with >, while the elvish rc file and the
  // PowerShell profile are appended to with >>.
  EXPECT_EQ(save_hint(Shell::Bash, "vlk"), "> ~/.local/share/bash-completion/completions/vlk");
  EXPECT_EQ(save_hint(Shell::Elvish, "vlk"), ">> ~/.config/elvish/rc.elv");
  EXPECT_EQ(save_hint(Shell::Fish, "velkaris"), "> ~/.config/fish/completions/velkaris.fish");
  EXPECT_EQ(save_hint(Shell::Powershell, "vlk"), ">> $PROFILE");
  EXPECT_EQ(save_hint(Shell::Zsh, "vlk"), "> ~/.zfunc/_vlk   (with ~/.zfunc on $fpath before compinit)");
}

}  // namespace
}  // namespace vlk
