// The manual page in roff, rendered from the surface table: NAME, SYNOPSIS,
// DESCRIPTION, the global OPTIONS, every listed command with its aliases,
// usage, arguments, value names, defaults, variables and value lists
// (hidden commands and hidden lists left out, as in the help), then the
// EXAMPLES, EXIT STATUS and REPORTING BUGS sections, and VERSION. Every text
// from the table is escaped for roff.
#pragma once

#include <string>
#include <string_view>

#include "cli/surface.hpp"

namespace vlk {

// The values of the ".TH" line.
struct ManHeader {
  std::string_view title;
  std::string_view section;
  std::string_view date;
  std::string_view source;
  std::string_view manual;
};

// The page the definition gives, up to and including its VERSION section;
// after-help texts are not rendered.
std::string render_man_page(const CommandSpec& root, const ManHeader& header);

// EXAMPLES (the lines of `examples`, unfilled), EXIT STATUS and REPORTING BUGS.
std::string extra_sections(std::string_view examples, std::string_view issues_url);

// `extra` inserted before the first ".SH VERSION", or appended when there is none.
std::string insert_before_version(std::string page, std::string_view extra);

// The whole page of the program, the same under either name.
std::string program_man_page();

}  // namespace vlk
