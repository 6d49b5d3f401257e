// Feeds arbitrary bytes to the JSON parser (both duplicate-key modes) and the
// field readers, and to the streaming cache-entry reader the program reads
// every answer and catalog with: what it accepts must write back and read
// again to the same records, in one part and in several.
#include <cstddef>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "cache/entry.hpp"
#include "cache/entry_stream.hpp"
#include "lib/dataset.hpp"
#include "lib/json_parse.hpp"
#include "lib/json_read.hpp"

namespace {

void read_fields(const nlohmann::json& value) {
  static constexpr const char* POINTERS[] = {"", "/title", "/0", "/a/0/b", "/~0~1", "/results/1/name", "/-", "/00"};
  for (const char* pointer : POINTERS) {
    (void)vlk::json_str(value, pointer);
    (void)vlk::json_u64(value, pointer);
  }
}

std::optional<std::vector<vlk::Dataset>> stream_records(std::string_view text, std::size_t parts) {
  std::vector<std::vector<vlk::Dataset>> by_part(parts);
  const auto head = vlk::stream_datasets_entry(
      text, [&](std::size_t part, std::uint64_t, vlk::Dataset&& record) { by_part[part].push_back(std::move(record)); },
      vlk::EntryStreamOptions{.max_parts = parts, .min_part_bytes = 1});
  if (!head) return std::nullopt;
  std::vector<vlk::Dataset> records;
  for (auto& part : by_part)
    for (auto& record : part) records.push_back(std::move(record));
  return records;
}

void check_stream_round_trip(std::string_view text) {
  const auto records = stream_records(text, 1);
  const auto split = stream_records(text, 4);
  if (records.has_value() != split.has_value()) __builtin_trap();  // parts never change the verdict
  if (!records) return;
  if (*records != *split) __builtin_trap();
  const std::string again = vlk::datasets_entry_json(1, *records);
  const auto back = stream_records(again, 1);
  if (!back || *back != *records) __builtin_trap();  // what we write must read back
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_stream_round_trip(text);
  for (const bool strict : {false, true}) {
    auto parsed = vlk::parse_json(text, {.reject_duplicate_keys = strict});
    if (!parsed) {
      for (const char ch : parsed.error()) {
        if (ch < 0x20 || ch > 0x7E) __builtin_trap();  // messages never carry raw input bytes
      }
      continue;
    }
    read_fields(*parsed);
    if (parsed->is_object() || parsed->is_array()) {
      for (const auto& element : *parsed) read_fields(element);
    }
    (void)vlk::dump_json(*parsed);
    (void)vlk::dump_json(*parsed, 2);
  }
  return 0;
}
