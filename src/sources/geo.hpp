// NCBI GEO: DataSet and Series records through the NCBI E-utilities, in two
// steps: esearch finds the ids that match the query, esummary fetches their
// summaries, each of which becomes one record. Every E-utilities request
// names the program and a contact address and, when the NCBI_API_KEY slot
// holds one, carries the key as `api_key` and is marked credentialed. An
// error reported inside an answer is a failure: a rate limit, or Shape with
// the service's own text (never holding the key).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/credentials.hpp"
#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

inline constexpr std::string_view EUTILS_BASE = "https://eutils.ncbi.nlm.nih.gov/entrez/eutils";
inline constexpr std::string_view GEO_SITE = "https://www.ncbi.nlm.nih.gov";
inline constexpr std::string_view GEO_PUBLISHER = "NCBI GEO";

// Appends retmode, tool, email and, with a key in the NCBI slot, api_key
// (then marking the request credentialed).
Request ncbi_common_params(Request request, const Credentials& credentials);

// An error reported inside an E-utilities answer: RateLimited when its text
// mentions a rate limit, else Shape with the text.
std::expected<void, FetchError> ncbi_check_error(const nlohmann::json& answer);

Request build_geo_esearch_request(const Agent& agent, const Credentials& credentials, std::string_view query,
                                  std::uint64_t per_source);
Request build_geo_esummary_request(const Agent& agent, const Credentials& credentials,
                                   const std::vector<std::string>& ids);

// The text ids of "/esearchresult/idlist" in order, or Shape when there is no
// such array.
std::expected<std::vector<std::string>, FetchError> geo_id_list(const nlohmann::json& answer);

// The landing page of an accession.
std::string geo_landing_page(std::string_view accession);

// One summary as a finished Dataset, or nothing.
std::optional<Dataset> geo_to_dataset(const nlohmann::json& summary);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_geo(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
