/*
 * Two entry points that ignore every argument and return the same Shape failure, so a source wired
 * to them yields no records.
 */
#include "sources/placeholder.hpp"

namespace vlk {

namespace {
constexpr const char* UNAVAILABLE = "not available in this build";
}

DatasetsOrError placeholder_search(const AdapterCtx&, std::string_view, std::uint64_t) {
  return std::unexpected(FetchError::shape(UNAVAILABLE));
}

DatasetsOrError placeholder_list(const AdapterCtx&) { return std::unexpected(FetchError::shape(UNAVAILABLE)); }

}  // namespace vlk
