// What every source adapter, protocol family and catalog reader is built
// against: the context a call is lent, the shape of a search and of a listing
// entry point, and the value a call returns (records, or the FetchError that
// ended it). Nothing here knows the registry or any one source.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lib/credentials.hpp"
#include "lib/dataset.hpp"
#include "net/fetch_error.hpp"

namespace vlk {

class Agent;

// What an adapter entry point, family request or catalog download is lent for
// the duration of one call.
struct AdapterCtx {
  const Agent& agent;
  const Credentials& credentials;
  const std::filesystem::path& cache_dir;
  // Set once by the runner when it stops waiting; paged requests test it
  // before each further page and then fail with `Stopped`.
  const std::atomic<bool>& stop;
  bool refresh;
};

using DatasetsOrError = std::expected<std::vector<Dataset>, FetchError>;

// One decoded JSON answer, or the failure of its request. Declared over the
// forward declaration so that the registry's readers need not parse the JSON
// library; whoever holds one includes <nlohmann/json.hpp>.
using JsonOrError = std::expected<nlohmann::json, FetchError>;

// (context, query as typed, wanted record count 1..100) -> records.
using SearchFn = DatasetsOrError (*)(const AdapterCtx&, std::string_view query, std::uint64_t per_source);
// (context) -> the source's whole listing.
using ListFn = DatasetsOrError (*)(const AdapterCtx&);

}  // namespace vlk
