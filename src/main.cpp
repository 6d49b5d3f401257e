#include <cstdio>
#include <cstring>

#include "build_info.hpp"

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
    std::printf("velkaris %s\n", vlk::PROGRAM_VERSION);
    return 0;
  }
  std::fprintf(stderr, "velkaris: no command yet\n");
  return 2;
}
