/*
 * Splits at each '\n' into views that borrow the caller's text, which must outlive them; "a\nb\n"
 * gives "a", "b", "".
 */
#include "lib/lines.hpp"

namespace vlk {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace vlk
