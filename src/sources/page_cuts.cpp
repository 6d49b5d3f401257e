/*
 * Forward marker searches over a page; every result is a view into the caller's text, which must
 * outlive it.
 */
#include "sources/page_cuts.hpp"

namespace vlk {

std::vector<std::string_view> cut_at(std::string_view text, std::string_view marker) {
  std::vector<std::string_view> pieces;
  // Without this guard an empty marker would be found at every position without advancing, and the
  // loop would never end.
  if (marker.empty()) return pieces;
  std::size_t at = text.find(marker);
  while (at != std::string_view::npos) {
    const std::size_t begin = at + marker.size();
    // The next search starts after the current marker, so overlapping occurrences are not found:
    // "a|b||c" cut at "|" gives "b", "" and "c".
    at = text.find(marker, begin);
    const std::size_t end = at == std::string_view::npos ? text.size() : at;
    pieces.push_back(text.substr(begin, end - begin));
  }
  return pieces;
}

std::optional<std::string_view> take_until(std::string_view text, std::string_view end) {
  const std::size_t at = text.find(end);
  if (at == std::string_view::npos) return std::nullopt;
  return text.substr(0, at);
}

std::string_view take_until_or_all(std::string_view text, std::string_view end) {
  return take_until(text, end).value_or(text);
}

std::optional<std::string_view> text_after(std::string_view text, std::string_view marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  return text.substr(at + marker.size());
}

std::optional<std::string_view> text_between(std::string_view text, std::string_view start, std::string_view end) {
  const auto rest = text_after(text, start);
  if (!rest) return std::nullopt;
  // The end marker is searched only after the start marker.
  return take_until(*rest, end);
}

}  // namespace vlk
