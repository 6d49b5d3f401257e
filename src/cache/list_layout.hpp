// Finds where the records of a cache envelope's value list begin and end,
// without checking the text; nullopt when the text is laid out in any way it
// does not expect. Internal to the stream reader (cache/entry_stream.hpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vlk::entry_stream_detail {

struct ListLayout {
  std::size_t list_begin = 0;  // the "["
  std::size_t list_end = 0;    // after the "]"
  std::vector<std::pair<std::size_t, std::size_t>> elements;
};

std::optional<ListLayout> scan_layout(std::string_view text);

}  // namespace vlk::entry_stream_detail
