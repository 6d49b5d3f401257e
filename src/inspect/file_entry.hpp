// The files a Dataset node lists: its "distribution" nodes (references
// resolved through the graph) read into name, address, format, size and
// checksum. Sizes written as text ("1.5 MB", "2 KiB") become byte counts;
// anything unreadable stays absent. Pure; a node with nothing readable is
// dropped by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "inspect/jsonld.hpp"

namespace vlk {

struct InspectFile {
  std::optional<std::uint64_t> size_bytes{};
  std::optional<std::string> name{};
  std::optional<std::string> format{};
  std::optional<std::string> size_text{};  // the page's own words when they gave no byte count
  std::optional<std::string> checksum{};   // "sha256:{hex}" or "md5:{hex}", lower case
  std::optional<std::string> url{};
  std::optional<std::string> includes{};   // what a file set includes

  bool operator==(const InspectFile&) const = default;
};

// "1.5 MB", "2 KiB", "10GB": a decimal number and a unit among b, bytes,
// kb..pb (powers of 1000) and kib..pib (powers of 1024), the unit's case
// ignored; the product rounded, halves away from zero, saturating. Absent for
// a missing or unknown unit, a number that does not read, or a product that
// is negative or not finite.
std::optional<std::uint64_t> parse_size_text(std::string_view text);

// A "contentSize" value as a byte count: a whole number (or numeric text)
// as it is, else its text through parse_size_text.
std::optional<std::uint64_t> read_content_size(const nlohmann::json& value);

// "sha256:{hex}" from 64 hex digits under "sha256", else "md5:{hex}" from 32
// under "md5"; lower case.
std::optional<std::string> read_checksum(const nlohmann::json& node);

// The candidate file nodes: "distribution", then "distributions" (each also
// in its "schema:" form), arrays flattened one level, references resolved.
std::vector<const nlohmann::json*> distribution_nodes(const DatasetNode& dataset);

// One candidate node as a file; absent for a node that is neither text nor
// object, or that has no readable field.
std::optional<InspectFile> parse_file_entry(const JsonldGraph& graph, const nlohmann::json& node);

}  // namespace vlk
