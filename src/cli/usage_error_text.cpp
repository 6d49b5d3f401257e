#include "cli/usage_error_text.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "cli/help_style.hpp"

namespace vlk {
namespace {

// Optimal string alignment distance (Levenshtein with adjacent transpositions).
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

ParseFailure usage_failure(const UsageErrorParts& parts, CommandPath path, std::string_view bin_name) {
  std::string out = help_style::ERROR.paint("error:") + " " + parts.message + "\n";
  for (const std::string& line : parts.details) out += "  " + line + "\n";
  if (!parts.tips.empty()) out += "\n";
  for (const std::string& tip : parts.tips) out += "  " + help_style::VALID.paint("tip:") + " " + tip + "\n";
  out += "\n" + render_usage(path, bin_name) + "\n";
  out += "\nFor more information, try '" + help_style::LITERAL.paint("--help") + "'.\n";
  return ParseFailure{ParseFailure::Kind::Error, std::move(out)};
}

ParseFailure raw_usage_failure(std::string_view message) {
  return ParseFailure{ParseFailure::Kind::Error, help_style::ERROR.paint("error:") + " " + std::string(message)};
}

std::optional<std::string_view> closest_name(std::string_view word, std::span<const std::string_view> candidates) {
  std::optional<std::string_view> best;
  std::size_t best_distance = 0;
  for (std::string_view candidate : candidates) {
    const std::size_t longer = std::max(word.size(), candidate.size());
    // The distance is at least the difference in length, so a name far
    // shorter or longer is passed over before the table, whose size is the
    // product of the two lengths, is built: a mistyped argument may be long.
    if ((longer - std::min(word.size(), candidate.size())) * 3 > longer) continue;
    const std::size_t distance = edit_distance(word, candidate);
    if (distance == 0 || distance * 3 > longer) continue;
    if (!best || distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace vlk
