// Kaggle: the API's dataset list asked with the query, one page of 20 after
// another until the wanted count is held or a short page shows that no
// further page exists. The Kaggle key (a token, or the user name and key of
// Kaggle's own kaggle.json) goes along when the run has one. Unlike the other
// paged sources, a later page that fails or is stopped ends the search with
// the records already kept: only a failure of page 1 fails the source.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

inline constexpr std::string_view KAGGLE_API = "https://www.kaggle.com";
inline constexpr std::string_view KAGGLE_SITE = "https://www.kaggle.com";
// The API's fixed page size; no size is sent.
inline constexpr std::uint64_t KAGGLE_PAGE_SIZE = 20;
inline constexpr std::string_view KAGGLE_NOT_A_LIST = "expected a list of datasets";

// The GET of page `page` (from 1), with the Kaggle key when the run has one.
Request kaggle_request(const AdapterCtx& ctx, std::string_view query, std::uint64_t page);

// One entry of the list as a finished Dataset, or nothing without a
// reference or a title.
std::optional<Dataset> kaggle_to_dataset(const nlohmann::json& entry);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_kaggle(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
