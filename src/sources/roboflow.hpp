// Roboflow Universe: the Universe search asked page by page (at most ten
// pages) until the wanted count of distinct records is held. A hit's URL is
// its identity: a hit whose URL an earlier hit already gave is dropped, and
// a page that adds nothing new ends the search. The key is required: without
// it nothing is sent. Any failure, and the stop flag, fails the whole search.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/authorization.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

inline constexpr std::string_view ROBOFLOW_API = "https://api.roboflow.com";
inline constexpr std::uint64_t ROBOFLOW_MAX_PAGES = 10;
inline constexpr std::string_view ROBOFLOW_NO_LIST = "no result list";

// The GET of page `page` (from 1), authorised with the key.
Request roboflow_request(const Agent& agent, const Credential& key, std::string_view query, std::uint64_t page);

// Up to `limit` records of one answer: the first array among "/results",
// "/data", "/projects" and the answer itself; Shape "no result list" when
// none is an array.
DatasetsOrError roboflow_hits(const nlohmann::json& answer, std::uint64_t limit);

// One hit as a finished Dataset, or nothing without a title or a URL.
std::optional<Dataset> roboflow_to_dataset(const nlohmann::json& hit);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_roboflow(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
