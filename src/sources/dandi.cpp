/*
 * Searches the DANDI Archive for dandisets. dandi_search_text rewrites the query, and
 * build_dandi_request asks for non-empty dandisets, most-starred first, with a bounded page size.
 * dandi_results maps the answer's results array through dandi_to_dataset, up to the wanted count.
 * A record takes its name, size and date from the most recent published version when present, else
 * from the draft. Only a published version yields a DOI.
 */
#include "sources/dandi.hpp"

#include <vector>

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"
#include "sources/record_helpers.hpp"

namespace vlk {

using nlohmann::json;

std::string dandi_search_text(std::string_view query) {
  // User quotes are blanked first so they never mix with the quotes added below. For example,
  // "age:10" in quotes followed by mouse becomes age:10 and mouse, then "age:10" mouse.
  const std::string blanked = blank_chars(query, "\"");
  std::vector<std::string> words;
  for (std::string_view word : split_white_space(blanked)) {
    if (word.find(':') == std::string_view::npos) {
      words.emplace_back(word);
    } else {
      words.push_back(fmt::format("\"{}\"", word));
    }
  }
  return join_words(words, " ");
}

Request build_dandi_request(const Agent& agent, std::string_view query, std::uint64_t per_source) {
  return query_owned(Request::from_default(agent, std::string(DANDI_API) + "/api/dandisets/"), "search",
                     dandi_search_text(query))
      .query("ordering", "-stars")
      .query("empty", "false")
      .query_u64("page_size", page_size_within(per_source, DANDI_MAX_PAGE_SIZE));
}

DatasetsOrError dandi_results(const json& answer, std::uint64_t limit) {
  return map_list_at(answer, "/results", DANDI_NO_RESULTS, limit, dandi_to_dataset);
}

std::optional<Dataset> dandi_to_dataset(const json& dandiset) {
  const auto id = json_str(dandiset, "/identifier");
  const auto name = first_json_str(dandiset, {"/most_recent_published_version/name", "/draft_version/name"});
  // The name may come from either version, so a dandiset with only a draft is still listed.
  if (!id || !name) return std::nullopt;

  Dataset record = Dataset::new_(*name, fmt::format("{}/dandiset/{}", DANDI_SITE, *id));
  if (const auto version = json_str(dandiset, "/most_recent_published_version/version")) {
    // The DOI is built from the prefix, the identifier and the published version. For example,
    // identifier 000003 with version 0.230629.1955 gives 10.48324/dandi.000003/0.230629.1955.
    record.doi = normalize_doi(fmt::format("{}/dandi.{}/{}", DANDI_DOI_PREFIX, *id, *version));
  }
  record.popularity = json_u64(dandiset, "/star_count");
  record.size_bytes = first_json_u64(dandiset, {"/most_recent_published_version/size", "/draft_version/size"});
  record.updated = normalize_date(
      first_json_str(dandiset, {"/most_recent_published_version/modified", "/draft_version/modified", "/modified"}));
  return Dataset::finish(std::move(record));
}

DatasetsOrError search_dandi(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  const auto answer = get_json(build_dandi_request(ctx.agent, query, per_source));
  if (!answer) return std::unexpected(answer.error());
  return dandi_results(*answer, per_source);
}

}  // namespace vlk
