// Reads a Dataset record written plainly (known members, strings without
// escapes, whole numbers, null) in one pass; false on anything else, which is
// left to the parser to decide and word. Internal to the stream reader.
#pragma once

#include <string_view>

#include "lib/dataset.hpp"

namespace vlk::entry_stream_detail {

bool read_plain_record(std::string_view text, Dataset& record);

}  // namespace vlk::entry_stream_detail
