// Reads an envelope in parts on several threads: the envelope around the list
// once, and each consecutive run of records on a thread of its own. Returns
// the first part's refusal in list order. Internal to the stream reader.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "cache/entry_stream.hpp"
#include "cache/list_layout.hpp"

namespace vlk::entry_stream_detail {

std::expected<DatasetsEntryHead, std::string> read_in_parts(std::string_view text, const ListLayout& layout,
                                                            std::size_t parts, const DatasetSink& sink);

}  // namespace vlk::entry_stream_detail
