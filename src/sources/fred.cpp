/*
 * Searches FRED series with an API key. search_fred first asks required_key for the Fred key and
 * returns that error, before any request, when it fails. It then builds the GET with the key as
 * the api_key parameter. read_answer hands the parsed answer to fred_seriess, which maps /seriess
 * through fred_to_dataset up to per_source records.
 */
#include "sources/fred.hpp"

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"
#include "sources/key_request.hpp"

namespace vlk {
namespace {

// The notes, else "{frequency}, {units}" (or whichever of the two is given).
std::optional<std::string> notes_or_qualifier(const nlohmann::json& series) {
  // Notes win when present. Otherwise frequency "Monthly" and units "Percent" give "Monthly,
  // Percent"; one of them alone is returned as it is, and neither gives nothing.
  if (auto notes = json_str(series, "/notes")) return notes;
  const auto frequency = json_str(series, "/frequency");
  const auto units = json_str(series, "/units");
  if (frequency && units) return fmt::format("{}, {}", *frequency, *units);
  return frequency ? frequency : units;
}

}  // namespace

Request build_fred_request(const Agent& agent, const Credential& key, std::string_view query,
                           std::uint64_t per_source) {
  Request request = Request::from_default(agent, std::string(FRED_API) + "/fred/series/search")
                        .query("search_text", query);
  // with_key_query takes the request by value and returns it, so the chain continues on the
  // request it gives back.
  return with_key_query(std::move(request), "api_key", key)
      .query("file_type", "json")
      .query_u64("limit", page_size_within(per_source, FRED_MAX_LIMIT));
}

DatasetsOrError fred_seriess(const nlohmann::json& answer, std::uint64_t limit) {
  return map_list_at(answer, "/seriess", "no seriess array", limit, fred_to_dataset);
}

std::optional<Dataset> fred_to_dataset(const nlohmann::json& series) {
  const auto id = json_str(series, "/id");
  const auto title = json_str(series, "/title");
  if (!id || !title) return std::nullopt;

  // The title carries the series id. For title "Rate" and id "ABC", the record is named "Rate
  // (ABC)" and lands on FRED_SITE + "/series/ABC".
  Dataset dataset = Dataset::new_(fmt::format("{} ({})", *title, *id), std::string(FRED_SITE) + "/series/" + *id)
                        .with_description(notes_or_qualifier(series));
  // Every FRED record gets the same publisher text, whatever the series holds.
  dataset.publisher = std::string(FRED_PUBLISHER);
  dataset.updated = normalize_date(json_str(series, "/last_updated"));
  // popularity is read from the series' own "popularity" field.
  dataset.popularity = json_u64(series, "/popularity");
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_fred(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  const auto key = required_key(ctx, KeySlot::Fred);
  if (!key) return std::unexpected(key.error());
  const auto read = [&](const nlohmann::json& answer) { return fred_seriess(answer, per_source); };
  return read_answer(get_json(build_fred_request(ctx.agent, **key, query, per_source)), read);
}

}  // namespace vlk
