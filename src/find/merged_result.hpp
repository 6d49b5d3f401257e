// One dataset of the merged result list: the merged record, the ids of the
// sources that returned it (each once, in the order they joined, never
// empty) and its score (reciprocal-rank fusion, later weighted by query
// coverage).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/dataset.hpp"

namespace vlk {

struct MergedResult {
  Dataset dataset;
  std::vector<std::string> sources;
  double score = 0.0;
};

// One source's best (lowest, 0-based) position for a merged dataset. The id
// refers to the caller's source id, which outlives the merge.
struct SourceHit {
  std::string_view source;
  std::uint64_t rank;
};

}  // namespace vlk
