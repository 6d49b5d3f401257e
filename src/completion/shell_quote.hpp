// Quoting texts into completion scripts, one rule per shell, so that a help
// text or a name holding quotes, backquotes, `$`, brackets or colons stays
// one literal word wherever the script puts it.
#pragma once

#include <string>
#include <string_view>

namespace vlk {

// Control characters (line breaks, tabs) become spaces: a description is one line.
std::string one_line(std::string_view text);

// bash and zsh: '...', each ' written as '\''.
std::string posix_quote(std::string_view text);

// fish: '...', each \ and ' preceded by a backslash.
std::string fish_quote(std::string_view text);

// elvish: '...', each ' doubled.
std::string elvish_quote(std::string_view text);

// PowerShell: '...', each single quote doubled, the typographic ones
// (U+2018 to U+201B), which PowerShell also reads as quotes, included.
std::string powershell_quote(std::string_view text);

// zsh's completion specs read \, [, ] and : as syntax; a backslash before
// each keeps it literal (option explanations, _values items, messages).
std::string zsh_spec_escape(std::string_view text);

// `text` with every `from` replaced by `to` (script templates).
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace vlk
