// The envelope of every cache file: {"stored":N,"version":"…","value":…}.
//
// Written compact, members in exactly that order, so a marker is 42 bytes
// plus the digits of `stored`. Read leniently in form — JSON white space, any
// member order, unknown members skipped, `version` optional (reads ""), or
// the array form [stored, version, value] — but strictly in content: a
// member given twice, a value of the wrong type or anything after the value
// makes the text unparsable. Reader error texts are for tests and logs only.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"

namespace vlk {

template <typename Value>
struct Entry {
  std::uint64_t stored = 0;
  std::string version;
  Value value{};
};
struct NullValue {
  bool operator==(const NullValue&) const = default;
};

// Appends `{"stored":<stored>`, the start of every envelope.
void serialize_stored_entry(std::uint64_t stored, std::string& out);

std::string datasets_entry_json(std::uint64_t stored, const std::vector<Dataset>& datasets);
// The outage and warming marker: value null.
std::string marker_entry_json(std::uint64_t stored);
// The failure record of a catalog download: value the failure's text.
std::string failure_entry_json(std::uint64_t stored, std::string_view failure_text);

// The envelope with its value as parsed; the shape of the value unchecked.
std::expected<Entry<nlohmann::json>, std::string> parse_entry(std::string_view text);
std::expected<Entry<NullValue>, std::string> parse_marker_entry(std::string_view text);
std::expected<Entry<std::string>, std::string> parse_failure_entry(std::string_view text);

}  // namespace vlk
