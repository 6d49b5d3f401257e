// The program's exit statuses and what each means, in order. The help
// topic, the surface description and the manual page all list them from here.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vlk {

struct ExitCode {
  int code;
  std::string_view name;    // the one-word summary usage lines give
  std::string_view detail;  // the rest of its meaning, right after the name

  std::string meaning() const { return std::string(name) + std::string(detail); }
};

inline constexpr std::array<ExitCode, 4> EXIT_CODES{{
    {0, "success", "; for search, at least one source answered, even with no results"},
    {1, "failure", ": an error, every source failed or none could run, or a catalog failed to download"},
    {2, "usage error", ": an unknown command, flag or value"},
    {130, "interrupted", " by Ctrl-C"},
}};

}  // namespace vlk
