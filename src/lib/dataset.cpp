#include "lib/dataset.hpp"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "lib/json_parse.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"

namespace vlk {

Dataset Dataset::new_(std::string_view title, std::string_view url) {
  Dataset record;
  record.title = clean_text(title);
  const std::string_view trimmed = trim_white_space(url);
  // Texts are UTF-8 everywhere after this point; a url with stray bytes keeps
  // its shape with U+FFFD in their place.
  record.url = is_valid_utf8(trimmed) ? std::string(trimmed) : to_valid_utf8(trimmed);
  return record;
}

Dataset Dataset::with_description(std::optional<std::string_view> text) && {
  description = text ? truncate_text(*text, DESCRIPTION_MAX_CHARS) : std::nullopt;
  return std::move(*this);
}

namespace {

bool url_acceptable(std::string_view url) {
  if (!url.starts_with("http")) return false;
  std::size_t pos = 0;
  while (pos < url.size()) {
    const char32_t c = decode_utf8(url, pos);
    if (is_control(c) || is_white_space(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<Dataset> Dataset::finish(Dataset record) {
  if (record.title.empty() || !url_acceptable(record.url)) return std::nullopt;
  return record;
}

namespace {

void append_member(std::string& out, std::string_view key, std::string_view text) {
  out.push_back(',');
  append_json_string(out, key);
  out.push_back(':');
  append_json_string(out, text);
}

void append_member(std::string& out, std::string_view key, std::uint64_t number) {
  out.push_back(',');
  append_json_string(out, key);
  out.push_back(':');
  fmt::format_to(std::back_inserter(out), "{}", number);
}

}  // namespace

void write_dataset_json(const Dataset& record, std::string& out) {
  out.append("{\"title\":");
  append_json_string(out, record.title);
  append_member(out, "url", record.url);
  if (record.description) append_member(out, "description", *record.description);
  if (record.publisher) append_member(out, "publisher", *record.publisher);
  if (record.doi) append_member(out, "doi", *record.doi);
  if (record.license) append_member(out, "license", *record.license);
  if (record.updated) append_member(out, "updated", *record.updated);
  if (record.size_bytes) append_member(out, "size_bytes", *record.size_bytes);
  if (record.popularity) append_member(out, "popularity", *record.popularity);
  if (!record.aliases.empty()) {
    out.append(",\"aliases\":[");
    bool first = true;
    for (const auto& alias : record.aliases) {
      if (!first) out.push_back(',');
      first = false;
      append_json_string(out, alias);
    }
    out.push_back(']');
  }
  out.push_back('}');
}

nlohmann::json dataset_to_json(const Dataset& record) {
  nlohmann::json object = nlohmann::json::object();
  object["title"] = record.title;
  object["url"] = record.url;
  if (record.description) object["description"] = *record.description;
  if (record.publisher) object["publisher"] = *record.publisher;
  if (record.doi) object["doi"] = *record.doi;
  if (record.license) object["license"] = *record.license;
  if (record.updated) object["updated"] = *record.updated;
  if (record.size_bytes) object["size_bytes"] = *record.size_bytes;
  if (record.popularity) object["popularity"] = *record.popularity;
  if (!record.aliases.empty()) object["aliases"] = record.aliases;
  return object;
}

namespace {

using json = nlohmann::json;

// How a value of the wrong type is named in a reader error; values
// themselves are never quoted.
std::string_view type_name(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer";
    case json::value_t::number_float: return "floating point";
    case json::value_t::string: return "string";
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", type_name(value), expected);
}

using ReadResult = std::expected<void, std::string>;

ReadResult read_text(const json& value, std::string& field) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  field = value.get_ref<const std::string&>();
  return {};
}

ReadResult read_optional_text(const json& value, std::optional<std::string>& field) {
  if (value.is_null()) {
    field.reset();
    return {};
  }
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  field = value.get_ref<const std::string&>();
  return {};
}

ReadResult read_optional_u64(const json& value, std::optional<std::uint64_t>& field) {
  if (value.is_null()) {
    field.reset();
    return {};
  }
  if (value.is_number_unsigned()) {
    field = value.get<std::uint64_t>();
    return {};
  }
  if (value.is_number_integer()) {
    const auto signed_value = value.get<std::int64_t>();
    if (signed_value < 0) return std::unexpected(std::string("invalid value: negative integer, expected u64"));
    field = static_cast<std::uint64_t>(signed_value);
    return {};
  }
  return std::unexpected(invalid_type(value, "u64"));
}

ReadResult read_aliases(const json& value, std::vector<std::string>& field) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  field.clear();
  field.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_string()) return std::unexpected(invalid_type(element, "a string"));
    field.push_back(element.get_ref<const std::string&>());
  }
  return {};
}

}  // namespace

std::expected<Dataset, std::string> read_dataset(const json& value) {
  // A positional array form is not read: nothing writes one.
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct Dataset"));
  Dataset record;
  bool has_title = false;
  bool has_url = false;
  for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
    ReadResult read;
    if (key == "title") {
      has_title = true;
      read = read_text(member, record.title);
    } else if (key == "url") {
      has_url = true;
      read = read_text(member, record.url);
    } else if (key == "description") {
      read = read_optional_text(member, record.description);
    } else if (key == "publisher") {
      read = read_optional_text(member, record.publisher);
    } else if (key == "doi") {
      read = read_optional_text(member, record.doi);
    } else if (key == "license") {
      read = read_optional_text(member, record.license);
    } else if (key == "updated") {
      read = read_optional_text(member, record.updated);
    } else if (key == "size_bytes") {
      read = read_optional_u64(member, record.size_bytes);
    } else if (key == "popularity") {
      read = read_optional_u64(member, record.popularity);
    } else if (key == "aliases") {
      read = read_aliases(member, record.aliases);
    }
    if (!read) return std::unexpected(std::move(read.error()));
  }
  if (!has_title) return std::unexpected(std::string("missing field `title`"));
  if (!has_url) return std::unexpected(std::string("missing field `url`"));
  return record;
}

}  // namespace vlk
