// Reading an HTML page as plain text between fixed marker texts, the way the
// page-reading sources (AWS registry, TensorFlow Datasets, Earth Engine,
// Google Dataset Search) do it: no document tree, only forward substring
// searches. Markers are compared byte for byte and case-sensitively; every
// search finds the first occurrence at or after where it starts. Results are
// views into the page; the caller cleans what it keeps with clean_text (or
// the Dataset builders, which do), so tags, entities and control characters
// never reach a record raw. Nothing here fails or allocates beyond the list
// of pieces.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vlk {

// The pieces after every occurrence of `marker`: what lies before the first
// occurrence is dropped, and each piece runs from just after one occurrence
// to the next occurrence or the end of the text. A text without the marker
// (or an empty marker) gives no pieces.
std::vector<std::string_view> cut_at(std::string_view text, std::string_view marker);

// The text before the first `end`; nothing when `end` does not occur.
std::optional<std::string_view> take_until(std::string_view text, std::string_view end);

// The text before the first `end`, or the whole text when it does not occur.
std::string_view take_until_or_all(std::string_view text, std::string_view end);

// The text after the first `marker`; nothing when it does not occur.
std::optional<std::string_view> text_after(std::string_view text, std::string_view marker);

// The text between the first `start` and the first `end` after it; nothing
// when either is missing.
std::optional<std::string_view> text_between(std::string_view text, std::string_view start, std::string_view end);

}  // namespace vlk
