// The text of a usage error, in the one layout every parser error shares:
//
//   error: <message>
//     <detail line>...
//
//     tip: <tip>...
//
//   Usage: <usage line>
//
//   For more information, try '--help'.
//
// The reporting side reads this layout back (message, causes, hint) for the
// JSON error event, so the pieces must keep their prefixes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/help_text.hpp"
#include "cli/parser.hpp"

namespace vlk {

struct UsageErrorParts {
  std::string message;               // styled; follows "error: "
  std::vector<std::string> details;  // indented lines under the message
  std::vector<std::string> tips;     // each becomes "  tip: ..."
};

ParseFailure usage_failure(const UsageErrorParts& parts, CommandPath path, std::string_view bin_name);

// An error built from a finished message: "error: " and the message as given.
ParseFailure raw_usage_failure(std::string_view message);

// The candidate closest to `word` when it is close enough to be a likely
// typo (a small edit distance, transpositions counting as one edit).
std::optional<std::string_view> closest_name(std::string_view word, std::span<const std::string_view> candidates);

}  // namespace vlk
