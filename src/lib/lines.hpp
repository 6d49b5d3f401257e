// A text cut into its lines, as views into it. Pure; never fails.
#pragma once

#include <string_view>
#include <vector>

namespace vlk {

// The pieces between '\n' characters, the newlines dropped and nothing else
// touched (a '\r' stays at the end of its line). A text that ends in '\n' ends
// with an empty line, and an empty text is one empty line.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace vlk
