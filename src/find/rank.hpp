// Scoring and ordering of merged results. The default order is a
// reciprocal-rank fusion score (1/(61 + rank) per source, so agreement
// between sources wins), weighted by how much of the query a result's title
// and description cover, best first; ties go to more sources, then to the
// earlier position. `--sort newest` re-orders by the `updated` text, undated
// last; a text that does not open with a four-digit year counts as undated. Scores are compared by the IEEE total order of doubles.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "find/merged_result.hpp"

namespace vlk {

// The fusion score of a dataset's hits, summed in hit order.
double rrf_score(std::span<const SourceHit> hits);

// The results in rank order: score descending (IEEE total order), then more
// sources, then lower input position.
std::vector<MergedResult> rank_results(std::vector<MergedResult> results);

// Each score multiplied by 0.25 + 0.75 * (covered idf / total idf) over the
// query's word-start patterns (the first 64 count); a result that covers no
// pattern is dropped when it has a description. Order is kept. A query
// without tokens returns the list unchanged.
std::vector<MergedResult> weight_by_coverage(std::string_view query, std::vector<MergedResult> results);

// Stable: dated results first, greater `updated` text first; undated last.
// Dated means `updated` is four ASCII digits, alone or followed by "-"; any
// other text sorts with the undated results and is left as it is.
void sort_by_updated(std::vector<MergedResult>& results);

// Whether score a ranks above score b in the IEEE total order.
bool score_greater(double a, double b);

}  // namespace vlk
