// Stand-ins for registry rows in tests of the search engine: a live row
// asked through any entry point and a catalog row downloaded through any
// listing, both with harmless fixed names and documents. The rows are
// constant data, so detached source threads may read them while a test ends.
// `outcome` pairs a real registry row with a status, for code that reports
// on finished sources.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>
#include <variant>

#include "find/outcome.hpp"
#include "sources/registry.hpp"

namespace vlk::testing_support {

constexpr SourceSpec live_test_row(std::string_view id, SearchFn search, bool cache_answers, KeyNeed need,
                                   KeySlot slot) {
  return SourceSpec{SourceKind(std::in_place_index<0>, search),
                    id,
                    "Test source",
                    "test",
                    "https://example.org/docs",
                    std::nullopt,
                    std::nullopt,
                    slot,
                    need,
                    cache_answers,
                    Category::Research};
}

constexpr SourceSpec catalog_test_row(std::string_view id, ListFn list) {
  return SourceSpec{SourceKind(std::in_place_index<1>, list),
                    id,
                    "Test catalog",
                    "test",
                    "https://example.org/docs",
                    std::nullopt,
                    std::nullopt,
                    KeySlot::Huggingface,
                    KeyNeed::None,
                    true,
                    Category::Statistics};
}

// The registry row `id` with `status` (the test fails when there is no such row).
SourceOutcome outcome(std::string_view id, SourceStatus status);

}  // namespace vlk::testing_support

namespace vlk {

// Failure messages show a status's label instead of raw bytes.
inline void PrintTo(const SourceStatus& status, std::ostream* out) { *out << status_label(status); }

}  // namespace vlk
