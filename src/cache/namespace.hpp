// The five directories of the cache tree. A cache file lives at
// <cache dir>/<namespace dir>/<key>.json; the value order is also the order
// in which the cache is listed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vlk {

enum class CacheNamespace : std::uint8_t {
  Queries = 0,   // one source's answer to one query: a list of Dataset
  Catalogs = 1,  // a whole downloaded catalog: a list of Dataset
  Outages = 2,   // a source that recently failed hard: null
  Warming = 3,   // a claimed background catalog download: null
  Failures = 4,  // the last failed catalog download: its text
};

inline constexpr std::array<CacheNamespace, 5> ALL_CACHE_NAMESPACES = {
    CacheNamespace::Queries, CacheNamespace::Catalogs, CacheNamespace::Outages,
    CacheNamespace::Warming, CacheNamespace::Failures};

constexpr std::string_view namespace_dir(CacheNamespace ns) {
  switch (ns) {
    case CacheNamespace::Queries: return "queries";
    case CacheNamespace::Catalogs: return "catalogs";
    case CacheNamespace::Outages: return "outages";
    case CacheNamespace::Warming: return "warming";
    case CacheNamespace::Failures: return "failures";
  }
  return "queries";
}

// How long a stored answer or catalog counts as fresh.
inline constexpr std::uint64_t QUERY_TTL_S = 21600;     // 6 hours
inline constexpr std::uint64_t CATALOG_TTL_S = 604800;  // 7 days

}  // namespace vlk
