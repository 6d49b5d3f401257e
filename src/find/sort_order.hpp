// The order of search results, the value of `search --sort`, with the name
// and help text of each order (the command line lists them in this order).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vlk {

enum class SortOrder : std::uint8_t { Relevance = 0, Newest = 1 };

struct SortOrderInfo {
  SortOrder value;
  std::string_view name;
  std::string_view help;
};

inline constexpr std::array<SortOrderInfo, 2> SORT_ORDERS{{
    {SortOrder::Relevance, "relevance", "Agreement across sources and query coverage, best first"},
    {SortOrder::Newest, "newest", "Most recently updated first; undated results last"},
}};

}  // namespace vlk
