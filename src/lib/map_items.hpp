// The walk every answer reader shares: the elements of a JSON list are
// mapped in order to kept records or skipped, and the walk ends as soon as
// `limit` records are kept, so later items are never mapped. Skipped items
// do not count towards the limit. A list that is missing or not an array
// yields no records.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"

namespace vlk {

// The bound of a listing, which keeps every item of its list.
inline constexpr std::uint64_t ALL_ITEMS = std::numeric_limits<std::uint64_t>::max();

// Appends the kept records to `out`; returns how many were appended.
template <class MapOne>
std::uint64_t append_mapped_items(std::vector<Dataset>& out, const nlohmann::json* items, std::uint64_t limit,
                                  MapOne&& map_one) {
  std::uint64_t kept = 0;
  if (items == nullptr || !items->is_array()) return kept;
  for (const auto& item : items->get_ref<const nlohmann::json::array_t&>()) {
    if (kept >= limit) break;
    std::optional<Dataset> record = map_one(item);
    if (!record) continue;
    out.push_back(std::move(*record));
    ++kept;
  }
  return kept;
}

template <class MapOne>
std::vector<Dataset> map_items(const nlohmann::json* items, std::uint64_t limit, MapOne&& map_one) {
  std::vector<Dataset> records;
  append_mapped_items(records, items, limit, std::forward<MapOne>(map_one));
  return records;
}

}  // namespace vlk
