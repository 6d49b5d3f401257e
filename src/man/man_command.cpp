/*
 * Shows the program's manual page through `man` when stdout is a terminal, and writes the roff
 * text itself otherwise or when that fails.
 */
#include "man/man_command.hpp"

#include "man/man_page.hpp"
#include "man/show_man.hpp"
#include "output/color.hpp"
#include "output/stream.hpp"

namespace vlk {

Status run_man(const RunSettings& settings) {
  const std::string page = program_man_page();
  if (is_terminal(StdStream::Stdout) && show_man_page(page)) return {};
  return color_writer(StdStream::Stdout, settings.color).write(page);
}

}  // namespace vlk
