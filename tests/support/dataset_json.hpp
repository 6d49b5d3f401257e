// A tree reader and writer of Dataset records and of whole datasets cache
// entries, for tests, the benchmark and the fuzz targets to check the
// program's own writer and streaming reader against. The program itself
// never reads records this way.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cache/entry.hpp"
#include "lib/dataset.hpp"

namespace vlk {

// The object form as a JSON value (keys sorted).
nlohmann::json dataset_to_json(const Dataset& record);

// Reads one record in the object form, values taken as stored (no cleaning,
// no finish). Unknown members are skipped; "title" and "url" are required.
std::expected<Dataset, std::string> read_dataset(const nlohmann::json& value);

// A whole datasets entry read as a tree.
std::expected<Entry<std::vector<Dataset>>, std::string> parse_datasets_entry(std::string_view text);

}  // namespace vlk
