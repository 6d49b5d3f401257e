// Feeds arbitrary bytes to the JSON parser (both duplicate-key modes), then
// through the field readers, the record reader and the writers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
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
    if (auto record = vlk::read_dataset(*parsed)) {
      std::string out;
      vlk::write_dataset_json(*record, out);
      auto again = vlk::parse_json(out, {.reject_duplicate_keys = true});
      if (!again) __builtin_trap();  // what we write must read back
      auto back = vlk::read_dataset(*again);
      if (!back || !(*back == *record)) __builtin_trap();
    }
    (void)vlk::dump_json(*parsed);
    (void)vlk::dump_json(*parsed, 2);
  }
  return 0;
}
