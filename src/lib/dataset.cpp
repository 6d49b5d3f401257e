/*
 * Builds and checks Dataset records and writes them as compact JSON. new_ normalises title and
 * url, with_description bounds the description, and finish decides whether a record is kept.
 * write_dataset_json emits the title first and then each present field, each preceded by a comma.
 */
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
  // Truncated to DESCRIPTION_MAX_CHARS (320) by truncate_text.
  description = text ? truncate_text(*text, DESCRIPTION_MAX_CHARS) : std::nullopt;
  return std::move(*this);
}

namespace {

bool url_acceptable(std::string_view url) {
  if (!url.starts_with("http")) return false;
  std::size_t pos = 0;
  while (pos < url.size()) {
    const char32_t c = decode_utf8(url, pos);
    // One space or control character anywhere in the url rejects it; the url is decoded whole.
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

// Each member starts with a comma, which relies on the title member having been written first.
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

// The title is written without a comma, so every later member can safely begin with one.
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
  // Aliases are left out entirely when the list is empty, and kept in stored order otherwise.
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



}  // namespace vlk
