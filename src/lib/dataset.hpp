// The one record every source produces and the whole search works on.
// Producers start a record with `Dataset::new_`, set the other fields through
// the normalisers (lib/text.hpp) and field readers (lib/json_read.hpp), and
// keep it only when `Dataset::finish` accepts it.
//
// JSON object form: members in field order, absent fields and an empty
// `aliases` left out. `read_dataset` reads that form back, values as stored.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vlk {

struct Dataset {
  std::string title;
  std::string url;
  std::optional<std::string> description;
  std::optional<std::string> publisher;
  std::optional<std::string> doi;
  std::optional<std::string> license;
  std::optional<std::string> updated;
  std::optional<std::uint64_t> size_bytes;
  std::optional<std::uint64_t> popularity;
  std::vector<std::string> aliases;

  // title = clean_text(title); url trimmed (ill-formed UTF-8 repaired);
  // nothing else set; never fails.
  static Dataset new_(std::string_view title, std::string_view url);
  // description = truncate_text(text, 320); absent text clears it.
  Dataset with_description(std::optional<std::string_view> text) &&;
  // The record when its title is non-empty and its url starts with "http"
  // and holds no white space or control character; nothing otherwise.
  static std::optional<Dataset> finish(Dataset record);

  bool operator==(const Dataset&) const = default;
};

inline constexpr std::size_t DESCRIPTION_MAX_CHARS = 320;

// Appends the compact JSON object form of `record` to `out`.
void write_dataset_json(const Dataset& record, std::string& out);
}  // namespace vlk
