/*
 * Maps a Shell to its completion script or to a hint for where to save it, and runs the completion
 * command. When stdout is a terminal it prints only a save hint as a stage line and writes no
 * script. Otherwise it writes the whole script for the program's own name in one write through a
 * color writer.
 */
#include "completion/completion_command.hpp"

#include <fmt/format.h>

#include "completion/scripts.hpp"
#include "output/color.hpp"
#include "output/status.hpp"
#include "output/stream.hpp"
#include "output/terminal.hpp"

namespace vlk {

// Bash, fish and zsh get one file per program, so the hint overwrites with ">". Elvish and
// PowerShell share a startup file, so their hint appends with ">>".
std::string save_hint(Shell shell, std::string_view program) {
  switch (shell) {
    case Shell::Bash: return fmt::format("> ~/.local/share/bash-completion/completions/{}", program);
    case Shell::Elvish: return ">> ~/.config/elvish/rc.elv";
    case Shell::Fish: return fmt::format("> ~/.config/fish/completions/{}.fish", program);
    case Shell::Powershell: return ">> $PROFILE";
    case Shell::Zsh: return fmt::format("> ~/.zfunc/_{}   (with ~/.zfunc on $fpath before compinit)", program);
  }
  return {};
}

std::string completion_script(Shell shell, const CommandSpec& root, std::string_view program) {
  switch (shell) {
    case Shell::Bash: return bash_script(root, program);
    case Shell::Elvish: return elvish_script(root, program);
    case Shell::Fish: return fish_script(root, program);
    case Shell::Powershell: return powershell_script(root, program);
    case Shell::Zsh: return zsh_script(root, program);
  }
  return {};
}

Status run_completion(Shell shell, const RunSettings& settings) {
  const std::string_view program = program_name();
  if (is_terminal(StdStream::Stdout)) {
    status_stage(fmt::format("the script is for a file, not the terminal; save it with: {} completion {} {}", program,
                             shell_name(shell), save_hint(shell, program)));
    return {};
  }
  return color_writer(StdStream::Stdout, settings.color)
      .write(completion_script(shell, cli_command(), program));
}

}  // namespace vlk
