/*
 * Searches NASA's Common Metadata Repository for collections. build_cmr_request sends the keyword
 * from cmr_keyword with a bounded page size and a Client-Id header. map_answer_at reads the
 * answer's items array through cmr_to_dataset. Each item needs a concept id, which builds the
 * landing page, and an EntryTitle. The unnamed-namespace helpers choose the publisher from
 * DataCenters and the date from DataDates, falling back to the first centre and to the revision
 * date.
 */
#include "sources/cmr.hpp"

#include <algorithm>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

// True only when Roles is an array holding a string exactly equal to role; a missing or non-array
// Roles, or non-string entries, never match.
bool holds_role(const nlohmann::json& centre, std::string_view role) {
  const nlohmann::json* roles = json_find(centre, "/Roles");
  if (roles == nullptr || !roles->is_array()) return false;
  return std::any_of(roles->begin(), roles->end(), [&](const nlohmann::json& element) {
    return element.is_string() && element.get_ref<const std::string&>() == role;
  });
}

// The archiving centre holds the data; the others only distribute or
// process it, so they are the fallback.
std::optional<std::string> data_centre(const nlohmann::json& umm) {
  const nlohmann::json* centres = json_find(umm, "/DataCenters");
  // An empty list returns nothing here, so front() below is only reached on a non-empty array.
  if (centres == nullptr || !centres->is_array() || centres->empty()) return std::nullopt;
  const auto archiver = std::find_if(centres->begin(), centres->end(),
                                     [](const nlohmann::json& centre) { return holds_role(centre, "ARCHIVER"); });
  // The first archiver in list order wins. For example, centres [DISTRIBUTOR A, ARCHIVER B] give
  // B's ShortName, and [PROCESSOR A] gives A's.
  const nlohmann::json& chosen = archiver != centres->end() ? *archiver : centres->front();
  return json_str(chosen, "/ShortName");
}

// The first UPDATE entry decides; without one (or without its date) the
// revision date stands in.
std::optional<std::string> update_date(const nlohmann::json& item) {
  const nlohmann::json* dates = json_find(item, "/umm/DataDates");
  if (dates != nullptr && dates->is_array()) {
    for (const auto& entry : *dates) {
      // Entries that are not objects, or whose Type is not UPDATE, are passed over.
      if (!entry.is_object() || !json_text_is(entry, "/Type", "UPDATE")) continue;
      if (auto date = json_str(entry, "/Date")) return normalize_date(std::move(date));
      // An UPDATE entry without a Date ends the scan: later UPDATE entries are not read and the
      // revision date is used.
      break;
    }
  }
  return normalize_date(json_str(item, "/meta/revision-date"));
}

}  // namespace

std::string cmr_keyword(std::string_view query) {
  const std::string_view trimmed = trim_white_space(query);
  // One phrase means exactly two quotes, at the two ends. So "sea ice" between quotes is kept. Two
  // quoted words such as "sea" and "ice" hold four quotes, and every quote turns into a space,
  // giving " sea   ice ". The result is not trimmed again.
  const bool one_phrase = trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"' &&
                          std::count(trimmed.begin(), trimmed.end(), '"') == 2;
  if (one_phrase) return std::string(trimmed);
  std::string keyword(trimmed);
  std::replace(keyword.begin(), keyword.end(), '"', ' ');
  return keyword;
}

Request build_cmr_request(const Agent& agent, std::string_view query, std::uint64_t per_source) {
  return query_owned(Request::from_default(agent, std::string(CMR_SITE) + "/search/collections.umm_json"), "keyword",
                     cmr_keyword(query))
      .query_u64("page_size", page_size_within(per_source, CMR_MAX_PAGE_SIZE))
      .header("Client-Id", CLIENT_NAME);
}

std::optional<Dataset> cmr_to_dataset(const nlohmann::json& item) {
  const auto concept_id = json_str(item, "/meta/concept-id");
  if (!concept_id) return std::nullopt;
  const auto title = json_str(item, "/umm/EntryTitle");
  if (!title) return std::nullopt;

  Dataset record = Dataset::new_(*title, std::string(CMR_SITE) + "/search/concepts/" + *concept_id + ".html")
                       .with_description(json_str(item, "/umm/Abstract"));
  record.doi = normalize_doi(json_str(item, "/umm/DOI/DOI").value_or(""));
  // The publisher is only looked up when the umm object exists; otherwise it stays unset.
  if (const nlohmann::json* umm = json_find(item, "/umm")) record.publisher = data_centre(*umm);
  record.updated = update_date(item);
  return Dataset::finish(std::move(record));
}

DatasetsOrError search_cmr(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  return map_answer_at(get_json(build_cmr_request(ctx.agent, query, per_source)), "/items", "no items", per_source,
                       cmr_to_dataset);
}

}  // namespace vlk
