/*
 * Writes and reads the JSON envelope of cache files. The writers build the text by hand in the
 * fixed order stored, version, value, taking the version from PROGRAM_VERSION; only a failure text
 * goes through the JSON library, so that it is escaped. Every reader goes through read_raw_entry,
 * which parses with repeated names refused and accepts either an object with named members or a
 * three-element array. Each typed parser then checks the shape of the value and moves it into an
 * Entry of its own value type.
 */
#include "cache/entry.hpp"

#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "build_info.hpp"
#include "lib/json_parse.hpp"
#include "lib/json_type_text.hpp"

namespace vlk {
namespace {

using nlohmann::json;

using RawEntry = Entry<json>;

std::string invalid_type(const json& value, std::string_view expected) { return invalid_type_text(value, expected); }

std::expected<std::uint64_t, std::string> read_stored(const json& value) {
  // The check is for an unsigned JSON number, so a stored of 5 passes while -5 or 5.0 is refused.
  if (!value.is_number_unsigned()) return std::unexpected(invalid_type(value, "u64"));
  return value.get<std::uint64_t>();
}

std::expected<std::string, std::string> read_version(json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  // The string is moved out of the parsed tree, which is discarded once the entry is built.
  return std::move(value.get_ref<std::string&>());
}

// Field numbers of the three members; any other name is skipped.
enum class EntryField { Stored, Version, Value, Other };
EntryField entry_field(std::string_view name) {
  if (name == "stored") return EntryField::Stored;
  if (name == "version") return EntryField::Version;
  if (name == "value") return EntryField::Value;
  return EntryField::Other;
}

std::expected<RawEntry, std::string> read_entry_array(json& array) {
  // The array form must be exactly [stored, version, value]; for example, [1,"v"] gives "invalid
  // length 2, expected struct Entry with 3 elements".
  if (array.size() != 3)
    return std::unexpected(fmt::format("invalid length {}, expected struct Entry with 3 elements", array.size()));
  RawEntry entry;
  auto stored = read_stored(array[0]);
  if (!stored) return std::unexpected(stored.error());
  auto version = read_version(array[1]);
  if (!version) return std::unexpected(version.error());
  entry.stored = *stored;
  entry.version = std::move(*version);
  entry.value = std::move(array[2]);
  return entry;
}

std::expected<RawEntry, std::string> read_entry_object(json& object) {
  RawEntry entry;
  // version needs no flag: when it is absent it stays the empty string.
  bool has_stored = false;
  bool has_value = false;
  // The parser already refused repeated names, so each field is seen once.
  for (auto it = object.begin(); it != object.end(); ++it) {
    switch (entry_field(it.key())) {
      case EntryField::Stored: {
        auto stored = read_stored(it.value());
        if (!stored) return std::unexpected(stored.error());
        entry.stored = *stored;
        has_stored = true;
        break;
      }
      case EntryField::Version: {
        auto version = read_version(it.value());
        if (!version) return std::unexpected(version.error());
        entry.version = std::move(*version);
        break;
      }
      case EntryField::Value:
        // The value may be any JSON, null included, so its presence is tracked in has_value rather
        // than read from the value itself.
        entry.value = std::move(it.value());
        has_value = true;
        break;
      case EntryField::Other:
        break;
    }
  }
  if (!has_stored) return std::unexpected(std::string("missing field `stored`"));
  if (!has_value) return std::unexpected(std::string("missing field `value`"));
  return entry;
}

std::expected<RawEntry, std::string> read_raw_entry(std::string_view text) {
  // JSON allows only white space around the value; the parser would skip a
  // byte-order mark, which no writer of ours puts there.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("expected value at line 1 column 1"));
  // Refusing duplicate keys makes an object with two "stored" members unparsable instead of
  // letting one silently win.
  auto parsed = parse_json(text, {.reject_duplicate_keys = true});
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (parsed->is_object()) return read_entry_object(*parsed);
  if (parsed->is_array()) return read_entry_array(*parsed);
  return std::unexpected(invalid_type(*parsed, "struct Entry"));
}

template <typename Value>
Entry<Value> with_value(RawEntry& raw, Value value) {
  // stored is copied and version moved, so the raw entry's version is left empty afterwards.
  return Entry<Value>{raw.stored, std::move(raw.version), std::move(value)};
}

void append_version(std::string& out) {
  out += ",\"version\":\"";
  out += PROGRAM_VERSION;
  out += "\",\"value\":";
}

}  // namespace

void serialize_stored_entry(std::uint64_t stored, std::string& out) {
  out += "{\"stored\":";
  out += std::to_string(stored);
}

std::string datasets_entry_json(std::uint64_t stored, const std::vector<Dataset>& datasets) {
  std::string out;
  // Only a capacity hint of 64 bytes plus 256 per dataset; the string grows as needed.
  out.reserve(64 + datasets.size() * 256);
  serialize_stored_entry(stored, out);
  append_version(out);
  out += '[';
  for (std::size_t i = 0; i < datasets.size(); ++i) {
    if (i != 0) out += ',';
    write_dataset_json(datasets[i], out);
  }
  out += "]}";
  return out;
}

std::string marker_entry_json(std::uint64_t stored) {
  std::string out;
  serialize_stored_entry(stored, out);
  append_version(out);
  // For stored 7 this yields {"stored":7,"version":"…","value":null}.
  out += "null}";
  return out;
}

std::string failure_entry_json(std::uint64_t stored, std::string_view failure_text) {
  std::string out;
  serialize_stored_entry(stored, out);
  append_version(out);
  // A JSON string is serialized so quotes and control characters in the failure text are escaped.
  out += dump_json(json(std::string(failure_text)));
  out += '}';
  return out;
}

std::expected<Entry<nlohmann::json>, std::string> parse_entry(std::string_view text) { return read_raw_entry(text); }

std::expected<Entry<NullValue>, std::string> parse_marker_entry(std::string_view text) {
  auto raw = read_raw_entry(text);
  if (!raw) return std::unexpected(std::move(raw.error()));
  // Any non-null value, even an empty array, is refused.
  if (!raw->value.is_null()) return std::unexpected(invalid_type(raw->value, "unit"));
  return with_value(*raw, NullValue{});
}

std::expected<Entry<std::string>, std::string> parse_failure_entry(std::string_view text) {
  auto raw = read_raw_entry(text);
  if (!raw) return std::unexpected(std::move(raw.error()));
  if (!raw->value.is_string()) return std::unexpected(invalid_type(raw->value, "a string"));
  std::string failure = std::move(raw->value.get_ref<std::string&>());
  return with_value(*raw, std::move(failure));
}

}  // namespace vlk
