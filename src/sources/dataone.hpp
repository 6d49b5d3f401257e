// DataONE: metadata records that are not obsoleted, from the DataONE Solr
// query endpoint, one request. The query becomes a conjunction of its words
// (runs of letters and digits, upper-case operator words dropped); a query
// without words asks nothing. A record's DOI comes from its series id or its
// id when either is written as a DOI.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

// The Solr endpoint lives on the coordinating node, the record pages on the
// search site.
inline constexpr std::string_view DATAONE_NODE = "https://cn.dataone.org";
inline constexpr std::string_view DATAONE_SITE = "https://search.dataone.org";

// The words of the query as views into it, in order, letter case kept.
std::vector<std::string_view> dataone_query_words(std::string_view query);

Request build_dataone_request(const Agent& agent, const std::vector<std::string_view>& words, std::uint64_t per_source);

// Whether an identifier is written as a DOI: "doi:" at its start or a DOI
// link, in any ASCII letter case.
bool dataone_names_doi(std::string_view identifier);

// One Solr document as a finished Dataset, or nothing.
std::optional<Dataset> dataone_to_dataset(const nlohmann::json& document);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_dataone(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
