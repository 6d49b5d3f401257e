/*
 * Turns the file entries of a JSON-LD Dataset node into InspectFile values. distribution_nodes
 * gathers the candidate nodes, flattening arrays and resolving references through the graph.
 * parse_file_entry then reads each candidate field by field with read_content_size, read_checksum
 * and file_url. Text sizes go through parse_size_text, which splits a leading run of digits and
 * dots from a unit looked up in SIZE_UNITS. An entry with no readable field comes back absent, so
 * the caller can count it as unreadable.
 */
#include "inspect/file_entry.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "lib/ascii_case.hpp"

namespace vlk {
namespace {

using json = nlohmann::json;

struct SizeUnit {
  std::string_view name;
  double multiplier;
};

constexpr double KB = 1000.0;
constexpr double KIB = 1024.0;
// The names are lower case because unit_multiplier lowers its input before comparing, so a unit
// added here in upper case would never match.
constexpr std::array<SizeUnit, 12> SIZE_UNITS{{
    {"b", 1.0},
    {"bytes", 1.0},
    {"kb", KB},
    {"mb", KB * KB},
    {"gb", KB * KB * KB},
    {"tb", KB * KB * KB * KB},
    {"pb", KB * KB * KB * KB * KB},
    {"kib", KIB},
    {"mib", KIB * KIB},
    {"gib", KIB * KIB * KIB},
    {"tib", KIB * KIB * KIB * KIB},
    {"pib", KIB * KIB * KIB * KIB * KIB},
}};

// 2^64 as a double: the first value a uint64 cannot hold.
constexpr double U64_LIMIT = 18446744073709551616.0;

std::optional<double> unit_multiplier(std::string_view unit) {
  const std::string lower = ascii_lower(unit);
  for (const SizeUnit& known : SIZE_UNITS)
    if (known.name == lower) return known.multiplier;
  return std::nullopt;
}

std::optional<double> decimal_number(std::string_view digits) {
  double number = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The whole span must be consumed, so "1.2.3" stops at the second dot and is refused, and so is
  // an empty span.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

bool is_hex_of_length(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

void add_nodes(const DatasetNode& dataset, const json& value, std::vector<const json*>& out) {
  if (value.is_array()) {
    for (const json& element : value) out.push_back(&resolve_id_ref(dataset.graph, element));
    return;
  }
  out.push_back(&resolve_id_ref(dataset.graph, value));
}

// contentUrl (the first element that reads, for a list), url, or an @id
// that is itself a web address.
std::optional<std::string> file_url(const json& node) {
  // A contentUrl list whose elements all fail to read as text falls through to url rather than
  // ending the search.
  if (const json* content_url = jsonld_field(node, "contentUrl")) {
    if (content_url->is_array()) {
      for (const json& element : *content_url)
        if (auto text = json_str(element, "")) return text;
    } else if (auto text = json_str(*content_url, "")) {
      return text;
    }
  }
  if (auto text = jsonld_member_str(node, "url")) return text;
  auto id = json_str(node, "/@id");
  if (id && id->starts_with("http")) return id;
  return std::nullopt;
}

bool has_any_field(const InspectFile& file) {
  return file.size_bytes || file.name || file.format || file.size_text || file.checksum || file.url ||
         file.includes;
}

}  // namespace

std::optional<std::uint64_t> parse_size_text(std::string_view text) {
  // Example: "1.5 MB" splits after "1.5", and the rest " MB" trims to "MB" and lowers to "mb",
  // which gives 1000000, so the result is 1500000. Leading spaces defeat the split: "  5 MB" has
  // an empty number and the unknown unit "5 MB".
  std::size_t split = 0;
  while (split < text.size() && ((text[split] >= '0' && text[split] <= '9') || text[split] == '.')) ++split;
  const auto multiplier = unit_multiplier(trim_white_space(text.substr(split)));
  const auto number = decimal_number(text.substr(0, split));
  if (!multiplier || !number) return std::nullopt;
  const double product = *number * *multiplier;
  if (!std::isfinite(product) || product < 0.0) return std::nullopt;
  const double rounded = std::round(product);  // halves away from zero
  // Casting a double at or above 2^64 to uint64 is undefined, so the limit is checked first;
  // "20000 PB" is 2e19 and gives the maximum.
  if (rounded >= U64_LIMIT) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rounded);
}

std::optional<std::uint64_t> read_content_size(const json& value) {
  if (auto whole = json_u64(value, "")) return whole;
  const auto text = json_str(value, "");
  return text ? parse_size_text(*text) : std::nullopt;
}

// A sha256 of the wrong length does not stop the md5 fallback, and when both read, sha256 wins.
// Upper-case hex is lowered, so "AB..." becomes "sha256:ab...".
std::optional<std::string> read_checksum(const json& node) {
  if (auto sha256 = json_str(node, "/sha256"); sha256 && is_hex_of_length(*sha256, 64))
    return fmt::format("{}:{}", "sha256", ascii_lower(*sha256));
  if (auto md5 = json_str(node, "/md5"); md5 && is_hex_of_length(*md5, 32))
    return fmt::format("{}:{}", "md5", ascii_lower(*md5));
  return std::nullopt;
}

// Both keys are read, so a node that fills both yields the entries of both, with distribution's
// entries first.
std::vector<const json*> distribution_nodes(const DatasetNode& dataset) {
  std::vector<const json*> nodes;
  for (const std::string_view key : {"distribution", "distributions"})
    if (const json* value = jsonld_field(dataset.node, key)) add_nodes(dataset, *value, nodes);
  return nodes;
}

std::optional<InspectFile> parse_file_entry(const JsonldGraph& graph, const json& node) {
  InspectFile file;
  if (node.is_string()) {
    file.url = json_str(node, "");
  } else if (node.is_object()) {
    if (const json* size = jsonld_field(node, "contentSize")) {
      file.size_bytes = read_content_size(*size);
      // size_text is kept only when no byte count reads, so size_bytes and size_text are never
      // both set.
      if (!file.size_bytes) file.size_text = json_str(*size, "");
    }
    file.name = jsonld_member_str(node, "name");
    // The presence of encodingFormat decides, not whether it reads: an encodingFormat that is
    // present but gives no text leaves fileFormat untried.
    file.format = jsonld_field(node, "encodingFormat") ? jsonld_member_text(graph, node, "encodingFormat")
                                                       : jsonld_member_text(graph, node, "fileFormat");
    file.checksum = read_checksum(node);
    file.url = file_url(node);
    file.includes = jsonld_member_text(graph, node, "includes");
  }
  if (!has_any_field(file)) return std::nullopt;
  return file;
}

}  // namespace vlk
