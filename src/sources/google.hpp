// Google Dataset Search: the service has no API, so the human results page
// for the query is fetched and the result data that the page embeds for its
// own scripts (the "ds:0" block, a JSON array) is read with the JSON parser;
// the page's script is never run, and whatever follows the value on the page
// is ignored. A consent or "unusual traffic" page instead of results is
// Blocked; a page whose layout changed is a Shape failure that names what is
// missing, never an empty answer. The row is opt-in: only a search that
// names it asks it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/fetch_error.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view GOOGLE_DATASET_SEARCH_SITE = "https://datasetsearch.research.google.com";
// A page that mentions the provider's consent site asks for consent instead
// of showing results.
inline constexpr std::string_view GOOGLE_CONSENT_HOST = "consent.google.com";

// The GET of the results page: query, then hl=en; no Accept header.
Request google_request(const Agent& agent, std::string_view query);

// The text of the first complete JSON value at the start of `text` (after
// leading space, tab, line feed and carriage return); it is only located
// here, the JSON parser decides whether it is valid. An array, object or
// string runs to its closing bracket or quote (or the end of the text); any
// other value runs to the first white space, comma, colon, quote, bracket or
// brace. Empty when only white space is there.
std::string_view leading_json_text(std::string_view text);

// The ds:0 value of a results page, or Blocked, or the Shape failure that
// says which part of the page is missing or broken.
std::expected<nlohmann::json, FetchError> google_page_data(std::string_view page);

// Up to `per_source` records from the rows of a results page.
DatasetsOrError google_results(std::string_view page, std::uint64_t per_source);

// One result row as a finished Dataset, or nothing without a URL or title.
std::optional<Dataset> google_result_to_dataset(const nlohmann::json& row);

// "Oct 31, 2023" (or "October 31, 2023") as "2023-10-31"; nothing when the
// text is not of that form.
std::optional<std::string> google_date(std::string_view text);

// The byte count in "1.2 MB (1234567 bytes)"; nothing without one.
std::optional<std::uint64_t> google_size_bytes(std::string_view text);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_google(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
