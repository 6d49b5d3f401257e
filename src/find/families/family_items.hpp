// Shared walk over the item list of a family answer: items are visited in
// order, each one mapped to a kept record or skipped, and the walk ends as
// soon as `limit` records are kept. Skipped items never count towards the
// limit. A list that is missing or not an array yields no records.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"

namespace vlk {

template <class MapOne>
std::vector<Dataset> map_family_items(const nlohmann::json* items, std::uint64_t limit, MapOne&& map_one) {
  std::vector<Dataset> records;
  if (items == nullptr || !items->is_array()) return records;
  for (const auto& item : items->get_ref<const nlohmann::json::array_t&>()) {
    if (records.size() >= limit) break;
    std::optional<Dataset> record = map_one(item);
    if (record) records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace vlk
