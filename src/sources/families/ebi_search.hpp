// The EBI Search family: one domain search on the EBI Search REST API, the
// mapping of its entries into records, and a single second try with a
// simplified query when the service rejects the first one as malformed
// (HTTP 400), since user queries often trip its Lucene syntax.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/agent.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/family_config.hpp"

namespace vlk {

inline constexpr std::string_view EBI_SEARCH_HOST = "https://www.ebi.ac.uk";

// GET <host>/ebisearch/ws/rest/<domain>?query=&format=json&size=n&fields=...
// (n capped at 1000; 1 for 0)
Request ebi_search_request(const Agent& agent, const EbiDomain& domain, std::string_view query,
                           std::uint64_t per_source);

// The query's words without the bare operators OR, AND, NOT and without words
// made only of query-syntax characters; those characters are escaped with a
// backslash in the words that remain.
std::vector<std::string> lucene_query_words(std::string_view query);

// The simplified query to ask after a 400, or nothing when simplifying
// leaves it empty or unchanged.
std::optional<std::string> ebi_retry_query(std::string_view query);

// One entry into a finished record; nothing without a name and an accession.
std::optional<Dataset> ebi_entry_to_dataset(const nlohmann::json& entry, const EbiDomain& domain);

// Shape "no entries array" unless the answer is an object whose "entries" is an array.
DatasetsOrError read_ebi_answer(const nlohmann::json& answer, const EbiDomain& domain, std::uint64_t per_source);

DatasetsOrError ebi_search(const Agent& agent, const EbiDomain& domain, std::string_view query,
                           std::uint64_t per_source);

}  // namespace vlk
