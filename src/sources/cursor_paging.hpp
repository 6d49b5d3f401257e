// The page loop of listings that the source pages with a cursor or a
// continuation value it hands out with each page. The loop ends at the page
// cap, where the source announces no further page, and where the value it
// hands out is empty or the very value just sent: a source that answers the
// same cursor forever must not hold a download until the cap. The stop flag
// is read before every request, the first included; when set, or when any
// page fails, the call fails and drops every record gathered so far.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/dataset.hpp"
#include "net/fetch_error.hpp"
#include "sources/adapter.hpp"

namespace vlk {

// What one page gave: its records and the value that asks for the next page,
// absent when the source announces that there is none.
struct CursorPage {
  std::vector<Dataset> records;
  std::optional<std::string> next;
};
using CursorPageOrError = std::expected<CursorPage, FetchError>;

// Whether the loop goes on after a page that was asked with `sent` (nothing
// for the first page) and handed out `next`.
inline bool cursor_moves_on(const std::optional<std::string>& sent, const std::optional<std::string>& next) {
  if (!next || next->empty()) return false;
  return !sent || *sent != *next;
}

// At most `max_pages` pages through `ask_page` (the cursor to send, nothing
// for the first page -> CursorPageOrError), their records in page order.
template <class AskPage>
DatasetsOrError collect_cursor_pages(const std::atomic<bool>& stop, std::uint64_t max_pages, AskPage&& ask_page) {
  std::vector<Dataset> records;
  std::optional<std::string> cursor;
  for (std::uint64_t pages = 0; pages < max_pages; ++pages) {
    if (stop.load()) return std::unexpected(FetchError::stopped());
    CursorPageOrError page = ask_page(cursor);
    if (!page) return std::unexpected(std::move(page.error()));
    for (Dataset& record : page->records) records.push_back(std::move(record));
    if (!cursor_moves_on(cursor, page->next)) break;
    cursor = std::move(page->next);
  }
  return records;
}

}  // namespace vlk
