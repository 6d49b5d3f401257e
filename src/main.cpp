// The program entry. Broken pipes are handled by our own writes (a closed
// stdout ends the process quietly while QUIET_BROKEN_PIPE is set), so the
// signal itself is ignored; programs we start get its default action back.
// The process ends with _Exit after flushing, so that source threads still
// running never meet static destructors.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/startup.hpp"
#include "output/terminal.hpp"

int main(int argc, char** argv) {
  vlk::set_program_name_from_argv0(argc > 0 ? argv[0] : nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  const int status = vlk::run_program(argc, argv);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
