// Reading a cache envelope whose value is a list of Dataset records without
// building a JSON tree: every record is built straight from the parser's
// events and handed to a sink as soon as it is complete, so a catalog of
// tens of thousands of records never exists twice in memory.
//
// Acceptance is that of the envelope reader (cache/entry.hpp): the object
// form in any member order with unknown members skipped and `version`
// optional, or the array form [stored, version, value]. Unknown members of a
// record are skipped whatever they hold; a known field given twice in a
// record, a member given twice anywhere else, a value of the wrong type,
// nesting deeper than JSON_MAX_DEPTH, a byte-order mark or anything after
// the value rejects the whole text. So does a byte sequence that is not
// UTF-8, wherever it stands: JSON allows bytes above ASCII only inside
// strings, and every string is checked, so callers need not pass over the
// text for that first.
//
// A large text is read in parts on several threads: one pass finds the
// boundaries of the records in the value array, then each part's records
// are parsed on a thread of its own while the envelope around the list is
// checked separately. Parts cover consecutive runs of records; within a part
// the sink sees records in list order. When the text is rejected, records
// already handed to the sink must be discarded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "lib/dataset.hpp"

namespace vlk {

struct DatasetsEntryHead {
  std::uint64_t stored = 0;
  std::string version;
  std::uint64_t records = 0;
};

// Called with the part number (below `max_parts`), the record's position in
// the list and the record. Calls for one part come from one thread, in list
// order; calls for different parts may run at the same time.
using DatasetSink = std::function<void(std::size_t part, std::uint64_t index, Dataset&& record)>;

struct EntryStreamOptions {
  // The most parts (threads, the caller's included) the list is read in.
  std::size_t max_parts = 1;
  // A text shorter than this per part is read in fewer parts.
  std::size_t min_part_bytes = std::size_t{1} << 20;
};

// The number of parts worth using on this machine for catalog reads.
std::size_t default_entry_stream_parts();

std::expected<DatasetsEntryHead, std::string> stream_datasets_entry(std::string_view text, const DatasetSink& sink,
                                                                    EntryStreamOptions options = {});

}  // namespace vlk
