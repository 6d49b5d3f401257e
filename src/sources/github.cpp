/*
 * Searches GitHub repositories tagged with the "dataset" topic. github_request builds the single
 * GET, search_github sends it, and github_to_dataset maps each element of "/items". Repository
 * size is converted from kibibytes to bytes, guarding against overflow.
 */
#include "sources/github.hpp"

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

constexpr std::uint64_t KIBIBYTE = 1024;
// From this many kibibytes on the byte count would not fit 64 bits.
constexpr std::uint64_t SIZE_KIB_LIMIT = std::uint64_t{1} << 54;

// 2^54 KiB times 1024 is exactly 2^64, so anything at or above the limit is dropped instead of
// wrapping. For example, 2^54 − 1 KiB gives 2^64 − 1024 bytes.
std::optional<std::uint64_t> size_in_bytes(std::optional<std::uint64_t> kibibytes) {
  if (!kibibytes || *kibibytes >= SIZE_KIB_LIMIT) return std::nullopt;
  return *kibibytes * KIBIBYTE;
}

}  // namespace

// The user's query and " topic:dataset" are sent as one search term. The token is attached only
// when the Github slot holds one.
Request github_request(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  Request request = query_owned(Request::from_default(ctx.agent, std::string(GITHUB_API) + "/search/repositories"),
                                "q", std::string(query) + " topic:dataset")
                        .query_u64("per_page", page_size_within(per_source, GITHUB_MAX_PAGE_SIZE))
                        .header("X-GitHub-Api-Version", GITHUB_API_VERSION);
  return authorized_when_keyed(std::move(request), ctx, KeySlot::Github);
}

// full_name (such as "owner/repo") serves as the title, and a repository without it or without
// html_url gives nothing.
std::optional<Dataset> github_to_dataset(const nlohmann::json& repository) {
  const auto title = json_str(repository, "/full_name");
  if (!title) return std::nullopt;
  const auto url = json_str(repository, "/html_url");
  if (!url) return std::nullopt;

  Dataset dataset = Dataset::new_(*title, *url).with_description(json_str(repository, "/description"));
  dataset.publisher = json_str(repository, "/owner/login");
  dataset.license = json_str(repository, "/license/spdx_id");
  // GitHub's word for a licence it could not identify.
  if (dataset.license == "NOASSERTION") dataset.license.reset();
  dataset.updated = normalize_date(json_str(repository, "/pushed_at"));
  dataset.size_bytes = size_in_bytes(json_u64(repository, "/size"));
  // The star count is used as the popularity value.
  dataset.popularity = json_u64(repository, "/stargazers_count");
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_github(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  JsonOrError answer = get_json(github_request(ctx, query, per_source));
  if (!answer) return std::unexpected(std::move(answer.error()));
  // A transport failure passes through unchanged. A missing "/items" array fails with
  // GITHUB_NO_ITEMS.
  return map_list_at(*answer, "/items", GITHUB_NO_ITEMS, per_source, github_to_dataset);
}

}  // namespace vlk
