/*
 * Turns one DBnomics search into records: search_dbnomics builds a single GET of the v22 search
 * with the caller's count as the limit, and read_answer hands the parsed JSON to dbnomics_docs.
 * That maps at most per_source entries of results.docs through dbnomics_to_dataset. A document
 * without both a provider code and a dataset code is dropped. Every other document gets a page
 * address built from those two codes.
 */
#include "sources/dbnomics.hpp"

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {
namespace {

// The description, else "{n} series ({provider}/{dataset})" when the number
// of series is known.
std::optional<std::string> description_or_made(const nlohmann::json& doc, std::string_view provider,
                                               std::string_view code) {
  // A description that is present wins even when the series count is also there; with neither, the
  // record has no description.
  if (auto description = json_str(doc, "/description")) return description;
  const auto series = json_u64(doc, "/nb_series");
  if (!series) return std::nullopt;
  return fmt::format("{} series ({}/{})", *series, provider, code);
}

}  // namespace

Request build_dbnomics_request(const Agent& agent, std::string_view query, std::uint64_t per_source) {
  return Request::from_default(agent, std::string(DBNOMICS_API) + "/v22/search")
      .query("q", query)
      .query_u64("limit", per_source);
}

DatasetsOrError dbnomics_docs(const nlohmann::json& answer, std::uint64_t limit) {
  return map_list_at(answer, "/results/docs", "no results.docs", limit, dbnomics_to_dataset);
}

std::optional<Dataset> dbnomics_to_dataset(const nlohmann::json& doc) {
  const auto provider = json_str(doc, "/provider_code");
  const auto code = json_str(doc, "/code");
  if (!provider || !code) return std::nullopt;
  const auto name = json_str(doc, "/name");

  // The title falls back to the dataset code: provider "P", code "C" and no name give the title
  // "C" and the page {DBNOMICS_SITE}/P/C.
  Dataset dataset = Dataset::new_(name.value_or(*code), fmt::format("{}/{}/{}", DBNOMICS_SITE, *provider, *code))
                        .with_description(description_or_made(doc, *provider, *code));
  dataset.publisher = json_str(doc, "/provider_name");
  dataset.updated = normalize_date(json_str(doc, "/updated_at"));
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_dbnomics(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  const auto read = [&](const nlohmann::json& answer) { return dbnomics_docs(answer, per_source); };
  return read_answer(get_json(build_dbnomics_request(ctx.agent, query, per_source)), read);
}

}  // namespace vlk
