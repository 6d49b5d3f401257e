// The loops every source adapter shares.
//
// - The item list of an answer: found at a JSON pointer, or a Shape failure
//   with the adapter's own text when the place does not exist. A place that
//   exists but is no array simply holds no items (or, for the sources that
//   always answer with the array, is the same Shape failure).
// - A lazy bounded map: items are visited in answer order, each mapped to a
//   record or skipped, and the walk ends as soon as `limit` records are kept,
//   so items after that are never mapped. Skipped items do not count.
// - Page-by-page collection: pages are asked by number until the wanted
//   count is held, the answer offers no further page or the last planned page
//   was asked. The stop flag is read before every further page (and before
//   the first one when the plan says so); when set, the call fails with
//   `Stopped` and drops what it gathered. A failure of any page ends the call
//   with that failure and drops the records of earlier pages.
// - Asking again with a simplified query: a first page that fails with
//   HTTP 400 or 500 is asked once more with the simplified text, which then
//   serves every later page.
// - Keys: a source that requires a key fails with Unauthorized(401) before
//   any request when its slot is empty.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "lib/json_read.hpp"
#include "lib/map_items.hpp"
#include "net/fetch_error.hpp"
#include "sources/adapter.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {

// The credential of a slot whose key the source requires, or
// Unauthorized(401) when there is none; the caller then sends nothing.
std::expected<const Credential*, FetchError> required_key(const AdapterCtx& ctx, KeySlot slot);

// The key as sent in a key header or a query pair: the token, or the key
// part of a user-and-key credential.
std::string_view key_text(const Credential& credential);

// The request with `credential` as its Authorization header, marked as
// carrying credentials.
Request authorized(Request request, const Credential& credential);

// `authorized` with the slot's credential when the run has one; the request
// unchanged (and anonymous) when it has none, for sources whose key is
// optional.
Request authorized_when_keyed(Request request, const AdapterCtx& ctx, KeySlot slot);

// Whether the value at `pointer` is a JSON string equal to `text` byte for
// byte (no trimming, no case folding).
bool json_text_is(const nlohmann::json& value, std::string_view pointer, std::string_view text);

// The value at `pointer` of `answer`, or Shape(`missing_text`) when there is
// none (an answer that is not an object has no member at all).
std::expected<const nlohmann::json*, FetchError> list_at(const nlohmann::json& answer, std::string_view pointer,
                                                         std::string_view missing_text);

// The bound of a listing, which keeps every item that maps.
inline constexpr std::uint64_t EVERY_ITEM = std::numeric_limits<std::uint64_t>::max();

// Every element of an answer that must itself be a JSON array, or
// Shape(`not_a_list_text`) for any other answer.
template <class MapOne>
DatasetsOrError map_array_answer(const nlohmann::json& answer, std::string_view not_a_list_text, MapOne&& map_one) {
  if (!answer.is_array()) return std::unexpected(FetchError::shape(std::string(not_a_list_text)));
  return map_items(&answer, EVERY_ITEM, std::forward<MapOne>(map_one));
}

// The list at `pointer` mapped with a bound of `limit`, or Shape(missing_text).
template <class MapOne>
DatasetsOrError map_list_at(const nlohmann::json& answer, std::string_view pointer, std::string_view missing_text,
                            std::uint64_t limit, MapOne&& map_one) {
  auto items = list_at(answer, pointer, missing_text);
  if (!items) return std::unexpected(std::move(items.error()));
  return map_items(*items, limit, std::forward<MapOne>(map_one));
}

// Like map_list_at, for sources whose answer always carries its array: a
// place that exists but holds no array (null included) is Shape(missing_text)
// too. The pointer "" names the answer itself.
template <class MapOne>
DatasetsOrError map_array_at(const nlohmann::json& answer, std::string_view pointer, std::string_view missing_text,
                             std::uint64_t limit, MapOne&& map_one) {
  const nlohmann::json* items = json_find(answer, pointer);
  if (items == nullptr || !items->is_array()) return std::unexpected(FetchError::shape(std::string(missing_text)));
  return map_items(items, limit, std::forward<MapOne>(map_one));
}

// The records of a single-request search: the request's failure unchanged,
// else `read` (answer -> DatasetsOrError) of its answer.
template <class Read>
DatasetsOrError read_answer(const JsonOrError& answer, Read&& read) {
  if (!answer) return std::unexpected(answer.error());
  return std::forward<Read>(read)(*answer);
}

// A single request's outcome: its failure unchanged, or its answer read
// with map_list_at.
template <class MapOne>
DatasetsOrError map_answer_at(const JsonOrError& answer, std::string_view pointer, std::string_view missing_text,
                              std::uint64_t limit, MapOne&& map_one) {
  return read_answer(answer, [&](const nlohmann::json& body) {
    return map_list_at(body, pointer, missing_text, limit, std::forward<MapOne>(map_one));
  });
}

// How a paged search walks its pages.
struct PagePlan {
  std::uint64_t wanted;     // the per-source count: stop once this many are held
  std::uint64_t last_page;  // the highest page number asked; 0 asks nothing
  bool stop_before_first;   // read the stop flag before page 1 as well
  // Where an answer says that a further page exists (any value counts).
  std::string_view next_pointer = "/links/next";
};

// Pages 1..plan.last_page through `ask_page` (page number -> JsonOrError),
// each read by `read_page` (answer, remaining limit -> DatasetsOrError).
template <class AskPage, class ReadPage>
DatasetsOrError collect_pages(const std::atomic<bool>& stop, const PagePlan& plan, AskPage&& ask_page,
                              ReadPage&& read_page) {
  std::vector<Dataset> records;
  for (std::uint64_t page = 1; page <= plan.last_page; ++page) {
    if ((page > 1 || plan.stop_before_first) && stop.load()) return std::unexpected(FetchError::stopped());
    JsonOrError answer = ask_page(page);
    if (!answer) return std::unexpected(std::move(answer.error()));
    DatasetsOrError got = read_page(*answer, plan.wanted - records.size());
    if (!got) return std::unexpected(std::move(got.error()));
    for (Dataset& record : *got) records.push_back(std::move(record));
    if (records.size() >= plan.wanted) break;
    if (json_find(*answer, plan.next_pointer) == nullptr) break;
  }
  return records;
}

// Status 400 or 500: the first-page failures that a simplified query may cure.
bool is_simplifiable_failure(const FetchError& error);

// The first page of a search that may be asked again with a simplified
// query: `ask` (query text -> JsonOrError) is sent with `query`; on
// Status 400 or 500 `simplify(query)` is computed and, when it is not empty
// and differs from `query`, sent instead, and that request decides. On
// success through the simplified form, `query` is replaced by it so that
// later pages use it too.
template <class Ask, class Simplify>
JsonOrError ask_first_page_or_simplified(std::string& query, Simplify&& simplify, Ask&& ask) {
  JsonOrError first = ask(std::string_view(query));
  if (first || !is_simplifiable_failure(first.error())) return first;
  std::string simplified = simplify(std::string_view(query));
  if (!worth_asking_again(query, simplified)) return first;
  JsonOrError again = ask(std::string_view(simplified));
  if (again) query = std::move(simplified);
  return again;
}

// collect_pages for a search whose first page may be asked again with a
// simplified query (ask_first_page_or_simplified); every later page uses the
// text that page 1 succeeded with. `ask_page` is (query text, page number)
// -> JsonOrError. A single-request search uses a plan with last_page 1.
template <class Simplify, class AskPage, class ReadPage>
DatasetsOrError collect_pages_simplifying(const std::atomic<bool>& stop, const PagePlan& plan, std::string_view query,
                                          Simplify&& simplify, AskPage&& ask_page, ReadPage&& read_page) {
  std::string asked(query);
  const auto ask_numbered = [&](std::uint64_t page) -> JsonOrError {
    if (page > 1) return ask_page(std::string_view(asked), page);
    return ask_first_page_or_simplified(asked, simplify, [&](std::string_view text) { return ask_page(text, page); });
  };
  return collect_pages(stop, plan, ask_numbered, std::forward<ReadPage>(read_page));
}

}  // namespace vlk
