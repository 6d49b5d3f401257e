/*
 * Lets get_json_streaming drive a WorldbankIndicatorSink. begin_list resets the sink, element
 * counts and maps each indicator of "/1" as it is parsed, and take_records then checks the rest of
 * the answer. A list whose elements all fail worldbank_to_dataset still succeeds with no records,
 * because indicators_ counts elements seen, not records kept.
 */
#include "sources/worldbank.hpp"

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"

namespace vlk {
namespace {

// The World Development Indicators, the only source with pages on the data site.
constexpr std::string_view DATA_SITE_SOURCE = "2";

std::string indicator_address(std::string_view id, const std::optional<std::string>& source) {
  // Comparing the optional with the string_view is true only when the source id is present and
  // equals "2". A missing id takes the API form with an empty source parameter.
  if (source == DATA_SITE_SOURCE) return fmt::format("{}/indicator/{}", WORLDBANK_SITE, id);
  return fmt::format("{}/v2/indicator/{}?source={}&format=json", WORLDBANK_API, id, source.value_or(""));
}

}  // namespace

Request build_worldbank_request(const Agent& agent) {
  return Request::from_catalog(agent, std::string(WORLDBANK_API) + "/v2/indicator")
      .query("format", "json")
      .query_u64("per_page", WORLDBANK_PAGE_SIZE);
}

void WorldbankIndicatorSink::begin_list() {
  // Both members are reset at the start of a list, so nothing from an earlier list is carried into
  // this one.
  records_.clear();
  indicators_ = 0;
}

void WorldbankIndicatorSink::element(nlohmann::json&& indicator) {
  ++indicators_;
  if (auto record = worldbank_to_dataset(indicator)) records_.push_back(std::move(*record));
}

DatasetsOrError WorldbankIndicatorSink::take_records(const nlohmann::json& answer) && {
  const nlohmann::json* list = json_find(answer, "/1");
  // indicators_ counts every streamed element, so an empty array fails here even though "/1" is an
  // array.
  if (list == nullptr || !list->is_array() || indicators_ == 0) {
    return std::unexpected(FetchError::shape(std::string(WORLDBANK_NO_LIST)));
  }
  // The && qualifier makes the call consume the sink; records_ is moved out, so the sink is not
  // used after this.
  return std::move(records_);
}

std::optional<Dataset> worldbank_to_dataset(const nlohmann::json& indicator) {
  const auto id = json_str(indicator, "/id");
  if (!id) return std::nullopt;
  const auto name = json_str(indicator, "/name");
  if (!name) return std::nullopt;

  Dataset dataset = Dataset::new_(*name, indicator_address(*id, json_str(indicator, "/source/id")));
  if (const auto note = json_str(indicator, "/sourceNote")) {
    // Only a present sourceNote sets a description, cut by truncate_text to
    // WORLDBANK_DESCRIPTION_MAX_CHARS.
    dataset.description = truncate_text(*note, WORLDBANK_DESCRIPTION_MAX_CHARS);
  }
  dataset.publisher = json_str(indicator, "/source/value");
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError list_worldbank(const AdapterCtx& ctx) {
  WorldbankIndicatorSink sink;
  const JsonOrError answer = get_json_streaming(build_worldbank_request(ctx.agent), "/1", sink);
  if (!answer) return std::unexpected(answer.error());
  return std::move(sink).take_records(*answer);
}

}  // namespace vlk
