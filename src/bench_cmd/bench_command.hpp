// The `bench` command: asks every chosen source once per query, all at once,
// with no cached answer and no deadline, tallies what each source did and
// how its hits overlap with the others' after merging, and prints one row per
// source, best first. Sources that fail are part of the report, never a
// failure of the command; only a missing home directory or a failed write to
// stdout fails it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "find/selection.hpp"
#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

// Used when no query is given; together they touch every category of source.
inline constexpr std::array<std::string_view, 6> DEFAULT_BENCH_QUERIES{
    "climate temperature", "image classification", "unemployment rate",
    "gene expression cancer", "air quality", "population census",
};

// The given queries, each unchanged, or else the defaults.
std::vector<std::string> bench_queries(const std::vector<std::string>& given);

// "benchmarking {} sources on {} queries ({} requests, no cache)"
std::string bench_stage_message(std::size_t sources, std::size_t queries, std::size_t requests);

// queries × runnable sources, saturating.
std::size_t bench_request_count(std::size_t queries, std::size_t runnable);

Status run_bench(const std::vector<std::string>& queries, const Selection& selection, const RunSettings& settings);

}  // namespace vlk
