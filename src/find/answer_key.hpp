// The key under which one source's answer to one query is kept in the
// "queries" cache namespace: "<source id>-<16 lower-case hex digits>", the
// digits being the 64-bit FNV-1a hash of the key text
// "<id>\x1F<normalised query>\x1F<per_source in decimal>". The normalised
// query is the query split at Unicode white space (empty pieces dropped),
// rejoined with single spaces and lower-cased with the full Unicode mapping,
// so queries that differ only in case or spacing share an entry while a
// different record count does not. Only the id and hex digits reach the file
// name; no query text does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vlk {

inline constexpr std::uint64_t FNV1A_OFFSET_BASIS = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t FNV1A_PRIME = 0x100000001b3ULL;

constexpr std::uint64_t fnv1a_64(std::string_view bytes) {
  std::uint64_t hash = FNV1A_OFFSET_BASIS;
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= FNV1A_PRIME;
  }
  return hash;
}

// The words of `query` joined by one space, lower-cased.
std::string normalize_query_for_key(std::string_view query);

std::string answer_cache_key(std::string_view source_id, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
