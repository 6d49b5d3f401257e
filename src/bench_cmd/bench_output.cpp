/*
 * Formats bench rows in three ways. The first is a fixed-width text table with a heading, one line
 * per row and a footer naming the queries. The second is tab-separated lines for plain output, and
 * the third is a JSON object holding the queries, the schema id and one object per row. Rows are
 * written in the order given. Both text forms take the overlap column from overlap_leader, but
 * only the table blanks it when nothing was contributed.
 */
#include "bench_cmd/bench_output.hpp"

#include <fmt/format.h>

#include "output/style.hpp"

namespace vlk {
namespace {

constexpr Style SECONDARY_STYLE = Style{}.fg(Color::BrightBlack);

std::string row_line(const BenchRow& row) {
  // The widths line up with the heading in bench_text. "{:>3}/{:<3}" fills the 7-wide answer
  // column, and each "{:>5} ms" fills an 8-wide column.
  std::string line = fmt::format("{:<22} {:>3}/{:<3} {:>5} ms {:>5} ms {:>8} {:>7}  {}\n", row.id, row.answered,
                                 row.attempts, row.median_ms, row.worst_ms, row.results, row.unique,
                                 overlap_text(row));
  if (!row.errors.empty())
    line += fmt::format("{:<22} {}\n", "", WARNING_STYLE.paint(fmt::format("{}", fmt::join(row.errors, "; "))));
  return line;
}

}  // namespace

std::string overlap_text(const BenchRow& row) {
  const auto leader = overlap_leader(row);
  // Example: leader ("b", 3) with contributed 10 gives "b (3 of 10)". Contributed 0 gives an empty
  // cell even when a leader exists.
  if (!leader || row.contributed == 0) return {};
  return fmt::format("{} ({} of {})", leader->first, leader->second, row.contributed);
}

std::string bench_text(const std::vector<BenchRow>& rows, const std::vector<std::string>& queries) {
  std::string out = HEADING_STYLE.paint(fmt::format("{:<22} {:>7} {:>8} {:>8} {:>8} {:>7}  overlaps most with",
                                                   "source", "answer", "median", "worst", "results", "unique"));
  out += "\n";
  for (const BenchRow& row : rows) out += row_line(row);
  out += "\n";
  out += SECONDARY_STYLE.paint(
      fmt::format("queries: {}. unique = merged hits no other source found.", fmt::join(queries, " | ")));
  out += "\n";
  return out;
}

std::string bench_plain(const std::vector<BenchRow>& rows) {
  std::string out;
  for (const BenchRow& row : rows) {
    const auto leader = overlap_leader(row);
    // Plain lines carry no heading and no failures, and their last field holds only the leader's
    // id without its count, or nothing.
    out += fmt::format("{}\t{}/{}\t{}\t{}\t{}\t{}\t{}\n", row.id, row.answered, row.attempts, row.median_ms,
                       row.worst_ms, row.results, row.unique, leader ? leader->first : std::string());
  }
  return out;
}

nlohmann::json bench_document(const std::vector<BenchRow>& rows, const std::vector<std::string>& queries) {
  nlohmann::json sources = nlohmann::json::array();
  for (const BenchRow& row : rows) {
    nlohmann::json shared = nlohmann::json::object();
    // shared_with becomes a JSON object keyed by source id; an empty map still gives {} rather
    // than null.
    for (const auto& [id, count] : row.shared_with) shared[id] = count;
    sources.push_back({{"answered", row.answered},
                       {"attempts", row.attempts},
                       {"contributed", row.contributed},
                       {"errors", row.errors},
                       {"id", row.id},
                       {"median_ms", row.median_ms},
                       {"results", row.results},
                       {"shared_with", std::move(shared)},
                       {"unique", row.unique},
                       {"worst_ms", row.worst_ms}});
  }
  return {{"queries", queries}, {"schema", BENCH_SCHEMA_ID}, {"sources", std::move(sources)}};
}

}  // namespace vlk
