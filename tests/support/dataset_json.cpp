#include "support/dataset_json.hpp"

#include "lib/json_type_text.hpp"

namespace vlk {

namespace {

using json = nlohmann::json;

std::string invalid_type(const json& value, std::string_view expected) { return invalid_type_text(value, expected); }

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

std::expected<Entry<std::vector<Dataset>>, std::string> parse_datasets_entry(std::string_view text) {
  auto raw = parse_entry(text);
  if (!raw) return std::unexpected(std::move(raw.error()));
  if (!raw->value.is_array()) return std::unexpected(invalid_type(raw->value, "a sequence"));
  std::vector<Dataset> datasets;
  datasets.reserve(raw->value.size());
  for (const json& element : raw->value) {
    auto record = read_dataset(element);
    if (!record) return std::unexpected(std::move(record.error()));
    datasets.push_back(std::move(*record));
  }
  return Entry<std::vector<Dataset>>{raw->stored, std::move(raw->version), std::move(datasets)};
}

}  // namespace vlk
