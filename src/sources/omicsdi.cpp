/*
 * Searches OmicsDI once and maps its datasets array to Datasets. build_omicsdi_request adds a
 * clause that excludes BioStudies literature to the user's query. omicsdi_to_dataset builds each
 * landing page from the repository and the id, and omicsdi_publisher turns the repository id into
 * a display name through OMICSDI_REPOSITORIES.
 */
#include "sources/omicsdi.hpp"

#include <algorithm>

#include "lib/ascii_case.hpp"
#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

// Literature records are papers, not datasets; they would crowd the answer.
constexpr std::string_view WITHOUT_LITERATURE = " NOT repository:\"biostudies-literature\"";

}  // namespace

Request build_omicsdi_request(const Agent& agent, std::string_view query, std::uint64_t per_source) {
  // The query "cancer" is sent as: cancer NOT repository:"biostudies-literature".
  return query_owned(Request::from_default(agent, std::string(OMICSDI_API) + "/ws/dataset/search"), "query",
                     std::string(query) + std::string(WITHOUT_LITERATURE))
      .query_u64("size", page_size_within(per_source, OMICSDI_MAX_PAGE_SIZE));
}

std::string omicsdi_publisher(std::string_view repository) {
  for (const auto& [id, publisher] : OMICSDI_REPOSITORIES) {
    // This is a linear scan, and the first match ignoring ASCII case wins, so "PRIDE" and "pride"
    // both give "PRIDE".
    if (equals_ignoring_ascii_case(id, repository)) return std::string(publisher);
  }
  std::string named(repository);
  std::replace(named.begin(), named.end(), '_', ' ');
  // An unknown id keeps its case and gets blanks for underscores: "my_repo" becomes "my repo".
  return named;
}

std::optional<Dataset> omicsdi_to_dataset(const nlohmann::json& dataset) {
  const auto repository = json_str(dataset, "/source");
  const auto id = json_str(dataset, "/id");
  // The repository and the id both go into the URL, so a record missing either one is dropped.
  if (!repository || !id) return std::nullopt;
  const auto title = json_str(dataset, "/title");
  if (!title) return std::nullopt;

  Dataset record = Dataset::new_(*title, std::string(OMICSDI_SITE) + "/dataset/" + *repository + "/" + *id)
                       .with_description(json_str(dataset, "/description"));
  record.publisher = omicsdi_publisher(*repository);
  record.updated = normalize_date(json_str(dataset, "/publicationDate"));
  return Dataset::finish(std::move(record));
}

DatasetsOrError search_omicsdi(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  return map_answer_at(get_json(build_omicsdi_request(ctx.agent, query, per_source)), "/datasets",
                       "no datasets array", per_source, omicsdi_to_dataset);
}

}  // namespace vlk
