// The members of a cache envelope and of a Dataset record that the stream
// reader knows by name, each mapped to the slot it fills; any other name maps
// to Slot::Ignored. Internal to the stream reader (cache/entry_stream.hpp).
#pragma once

#include <cstdint>
#include <string_view>

namespace vlk::entry_stream_detail {

enum class Slot : std::uint8_t {
  Stored,
  Version,
  Value,
  Title,
  Url,
  Description,
  Publisher,
  Doi,
  License,
  Updated,
  SizeBytes,
  Popularity,
  AliasList,
  Ignored,
};

inline Slot envelope_slot(std::string_view name) {
  if (name == "stored") return Slot::Stored;
  if (name == "version") return Slot::Version;
  if (name == "value") return Slot::Value;
  return Slot::Ignored;
}

inline Slot record_slot(std::string_view name) {
  switch (name.size()) {
    case 3:
      if (name == "url") return Slot::Url;
      if (name == "doi") return Slot::Doi;
      break;
    case 5:
      if (name == "title") return Slot::Title;
      break;
    case 7:
      if (name == "license") return Slot::License;
      if (name == "updated") return Slot::Updated;
      if (name == "aliases") return Slot::AliasList;
      break;
    case 9:
      if (name == "publisher") return Slot::Publisher;
      break;
    case 10:
      if (name == "size_bytes") return Slot::SizeBytes;
      if (name == "popularity") return Slot::Popularity;
      break;
    case 11:
      if (name == "description") return Slot::Description;
      break;
    default:
      break;
  }
  return Slot::Ignored;
}

}  // namespace vlk::entry_stream_detail
