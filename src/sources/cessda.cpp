/*
 * Turns a CESSDA Data Catalogue search into Datasets. build_cessda_request forms one GET, get_json
 * sends it, and cessda_results maps each element of the answer's Results array through
 * cessda_to_dataset, up to the wanted count. A study needs an id, which builds the English
 * detail-page link, and a title. The DOI, publisher, date and an alias are then filled from the
 * study. A failed request is passed on as its error.
 */
#include "sources/cessda.hpp"

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"
#include "lib/ascii_case.hpp"

namespace vlk {
namespace {

using nlohmann::json;

// The comparison ignores ASCII case, so agencies written "DOI" or "Doi" count as well.
bool is_doi_agency(std::string_view agency) { return equals_ignoring_ascii_case(agency, "doi"); }

}  // namespace

Request build_cessda_request(const Agent& agent, std::string_view query, std::uint64_t per_source) {
  // The limit goes through page_size_within with CESSDA_MAX_PAGE_SIZE as its bound; the other
  // parameters are fixed.
  return Request::from_default(agent, std::string(CESSDA_API) + "/api/DataSets/v2/search")
      .query("q", query)
      .query_u64("limit", page_size_within(per_source, CESSDA_MAX_PAGE_SIZE))
      .query("metadataLanguage", "en");
}

DatasetsOrError cessda_results(const json& answer, std::uint64_t limit) {
  return map_list_at(answer, "/Results", CESSDA_NO_RESULTS, limit, cessda_to_dataset);
}

std::optional<std::string> cessda_doi(const json& study) {
  const json* pids = json_find(study, "/pidStudies");
  if (pids == nullptr || !pids->is_array()) return std::nullopt;
  for (const json& pid : *pids) {
    const auto agency = json_str(pid, "/agency");
    const auto text = json_str(pid, "/pid");
    // The first DOI entry decides, even when its text holds no DOI.
    if (agency && text && is_doi_agency(*agency)) return normalize_doi(*text);
  }
  // Reached when no element has both an agency and a pid with a doi agency, including an empty
  // array.
  return std::nullopt;
}

std::optional<Dataset> cessda_to_dataset(const json& study) {
  const auto id = json_str(study, "/id");
  const auto title = json_str(study, "/titleStudy");
  // Both are required: the id builds the detail link and the title names the record, so a study
  // missing either is dropped.
  if (!id || !title) return std::nullopt;

  Dataset record = Dataset::new_(*title, fmt::format("{}/detail/{}?lang=en", CESSDA_SITE, *id))
                       .with_description(json_str(study, "/abstract"));
  record.doi = cessda_doi(study);
  record.publisher = json_str(study, "/publisher/publisher");
  record.updated = normalize_date(json_str(study, "/lastModified"));
  // The archive's own study page, when given, is kept as an alias next to the catalogue link.
  if (auto page = json_str(study, "/studyUrl")) record.aliases.push_back(std::move(*page));
  return Dataset::finish(std::move(record));
}

DatasetsOrError search_cessda(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  const auto answer = get_json(build_cessda_request(ctx.agent, query, per_source));
  if (!answer) return std::unexpected(answer.error());
  return cessda_results(*answer, per_source);
}

}  // namespace vlk
