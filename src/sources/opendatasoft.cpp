/*
 * Searches the OpenDataSoft hub's Explore catalog once and maps its results to Datasets on their
 * source portals. opendatasoft_where wraps the query's words in a search() filter, and
 * build_opendatasoft_request sends it with a clamped limit. opendatasoft_results maps the results
 * array with opendatasoft_to_dataset. That function reads everything from metas.default, strips a
 * leading portal link from the description and takes a DOI only from a reference that is a
 * resolver link.
 */
#include "sources/opendatasoft.hpp"

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"
#include "sources/record_helpers.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

constexpr std::string_view LINK_OPEN = "<a ";
constexpr std::string_view LINK_CLOSE = "</a>";
constexpr std::string_view LINE_BREAK = "<br>";

// The text without leading white space (Unicode white space).
std::string_view without_leading_white_space(std::string_view text) {
  // pos advances only past decoded white space, so it always stays on a code point boundary and
  // the substr cut never splits a UTF-8 sequence.
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!is_white_space(decode_utf8(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

// A DOI only from a reference that is a DOI resolver link.
std::optional<std::string> reference_doi(const nlohmann::json& metas) {
  const auto reference = json_str(metas, "/references");
  // Any other reference, such as a plain web page, gives no DOI.
  if (!reference || !reference->starts_with(DOI_RESOLVER)) return std::nullopt;
  return normalize_doi(*reference);
}

}  // namespace

std::string opendatasoft_where(std::string_view query) {
  // Runs of white space collapse first: "  a \t b " becomes "a b".
  const std::string words = join_words(split_white_space(query), " ");
  std::string escaped;
  escaped.reserve(words.size() + 8);
  for (const char c : words) {
    // The input a"b\c gives search("a\"b\\c").
    if (c == '\\' || c == '"') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return fmt::format("search(\"{}\")", escaped);
}

Request build_opendatasoft_request(const Agent& agent, std::string_view query, std::uint64_t per_source) {
  return query_owned(Request::from_default(agent, std::string(OPENDATASOFT_API) + "/api/explore/v2.1/catalog/datasets"),
                     "where", opendatasoft_where(query))
      .query_u64("limit", page_size_within(per_source, OPENDATASOFT_MAX_LIMIT));
}

std::string_view opendatasoft_description(std::string_view description) {
  if (!description.starts_with(LINK_OPEN)) return description;
  // The search for "</a>" starts after "<a ", so the opening tag itself is never matched.
  const std::size_t close = description.find(LINK_CLOSE, LINK_OPEN.size());
  if (close == std::string_view::npos) return description;
  const std::string_view after = without_leading_white_space(description.substr(close + LINK_CLOSE.size()));
  // Any other layout, such as a link with no <br> after it, leaves the description untouched.
  if (!after.starts_with(LINE_BREAK)) return description;
  // The input "<a href=x>src</a> <br>Rain data" gives "Rain data". The result views the argument's
  // memory, so that string must outlive it.
  return after.substr(LINE_BREAK.size());
}

DatasetsOrError opendatasoft_results(const nlohmann::json& answer, std::uint64_t limit) {
  return map_list_at(answer, "/results", "no results array", limit, opendatasoft_to_dataset);
}

std::optional<Dataset> opendatasoft_to_dataset(const nlohmann::json& result) {
  const nlohmann::json* metas = json_find(result, "/metas/default");
  // Every field is read from metas.default; a result without it is dropped.
  if (metas == nullptr) return std::nullopt;
  const auto domain = json_str(*metas, "/source_domain_address");
  const auto id = json_str(*metas, "/source_dataset");
  const auto title = json_str(*metas, "/title");
  if (!domain || !id || !title) return std::nullopt;

  Dataset dataset = Dataset::new_(*title, fmt::format("https://{}/explore/dataset/{}/", *domain, *id));
  if (const auto description = json_str(*metas, "/description")) {
    dataset = std::move(dataset).with_description(opendatasoft_description(*description));
  }
  dataset.doi = reference_doi(*metas);
  // The publisher falls back to the portal's title when the answer names none.
  dataset.publisher = first_json_str(*metas, {"/publisher", "/source_domain_title"});
  dataset.license = json_str(*metas, "/license");
  dataset.updated = normalize_date(json_str(*metas, "/modified"));
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_opendatasoft(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  // per_source is the limit on records read from the answer.
  const auto read = [&](const nlohmann::json& answer) { return opendatasoft_results(answer, per_source); };
  return read_answer(get_json(build_opendatasoft_request(ctx.agent, query, per_source)), read);
}

}  // namespace vlk
