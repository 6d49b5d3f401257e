/*
 * Checks that split_lines cuts only at '\n', keeping '\r' on its line and giving an empty final
 * line after a trailing break, so n breaks always give n+1 lines.
 */
#include "lib/lines.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

namespace vlk {
namespace lines_test {

using Lines = std::vector<std::string_view>;

TEST(SplitLines, Table) {
  const std::vector<std::pair<std::string_view, Lines>> cases = {
      {"", {""}},
      {"one", {"one"}},
      {"one\n", {"one", ""}},
      {"\n", {"", ""}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\nb\r", {"a\r", "b\r"}},  // only '\n' ends a line
      {"\n\na", {"", "", "a"}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(split_lines(text), lines) << testing::PrintToString(text);
}

}  // namespace lines_test
}  // namespace vlk
