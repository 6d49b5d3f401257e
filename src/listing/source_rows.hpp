// What `sources` shows of each registry row, in registry order: its id,
// category, protocol, whether it is searched live or in a downloaded
// catalog, and the state of its key (never the key itself), plus the three
// forms the listing prints: the "velkaris-sources/1" document, tab-separated
// lines, and the aligned table with its footer notes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/credentials.hpp"
#include "sources/registry.hpp"

namespace vlk {

enum class KeyState : std::uint8_t { None, Set, Optional, Missing };

std::string_view key_state_name(KeyState state);  // "none", "set", "optional", "missing"

struct SourceRow {
  std::string_view category;
  std::string_view id;
  std::string_view name;
  std::string_view protocol;
  std::string_view search;  // "live" or "local"
  KeyState key = KeyState::None;
  std::string_view docs;
  std::optional<std::string_view> key_env;  // absent when the row needs no key
  std::optional<std::string_view> opt_in;
  std::optional<std::string_view> notice;
};

// Whether a key is held for a slot; only that, never the key, reaches a row.
SourceRow source_row(const SourceSpec& spec, bool key_held);

std::vector<SourceRow> source_rows(std::span<const SourceSpec> specs, const Credentials& credentials);

nlohmann::json sources_document(std::span<const SourceRow> rows);

// One line per row: id, category, protocol, search, key, docs, opt-in note.
std::string sources_plain(std::span<const SourceRow> rows);

// The styled table and its notes; `wrap_width` wraps the notes (nothing:
// each note on one line).
std::string sources_table(std::span<const SourceRow> rows, std::optional<std::uint64_t> wrap_width);

}  // namespace vlk
