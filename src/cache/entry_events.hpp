// Builds Dataset records and the envelope head from the JSON parser's events,
// refusing what the envelope reader refuses; a refusal is the first fault's
// words. Internal to the stream reader (cache/entry_stream.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cache/entry_stream.hpp"

namespace vlk::entry_stream_detail {

class EntryHandler;  // the parser's event handler, entry_events.cpp

// Reads the records of one part of the value list, each record's text on its
// own (the envelope and the list around it taken as open), handing them to
// the sink under the part's number.
class RecordReader {
 public:
  RecordReader(const DatasetSink& sink, std::size_t part);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Reads the one record in `text`, which stands at `index` in the list;
  // the refusal when it is not one valid record.
  std::optional<std::string> read(std::string_view text, std::uint64_t index);
  // The records read so far.
  std::uint64_t records() const;

 private:
  std::unique_ptr<EntryHandler> handler_;
};

// Reads a whole envelope in one pass, records going to `sink` (none if null).
std::expected<DatasetsEntryHead, std::string> read_sequentially(std::string_view text, const DatasetSink* sink);

}  // namespace vlk::entry_stream_detail
