// The benchmark report in its three forms: the styled text table (header,
// one line per source with its failures under it, the footer naming the
// queries), tab-separated lines for --plain, and the "velkaris-bench/1"
// document for --json. Rows come already sorted; styles are dropped later
// by the colour-aware writer where colour is off.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_cmd/bench_tally.hpp"

namespace vlk {

inline constexpr const char* BENCH_SCHEMA_ID = "velkaris-bench/1";

// "{leader} ({count} of {contributed})"; empty without a leader or with
// nothing contributed.
std::string overlap_text(const BenchRow& row);

std::string bench_text(const std::vector<BenchRow>& rows, const std::vector<std::string>& queries);
std::string bench_plain(const std::vector<BenchRow>& rows);
nlohmann::json bench_document(const std::vector<BenchRow>& rows, const std::vector<std::string>& queries);

}  // namespace vlk
