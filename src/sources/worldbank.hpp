// World Bank indicators: every indicator of the World Bank API in one page of
// up to 40,000, asked with the catalog timeout. Indicators of the World
// Development Indicators (source 2) link to their page on the data site,
// every other one to its own API address. Descriptions are cut to 140
// characters, which keeps this large catalog small. The indicators are
// mapped one by one while the answer is parsed, so the download holds the
// answer's text and the records, never a document tree of the whole list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "lib/json_parse.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

inline constexpr std::string_view WORLDBANK_API = "https://api.worldbank.org";
inline constexpr std::string_view WORLDBANK_SITE = "https://data.worldbank.org";
inline constexpr std::uint64_t WORLDBANK_PAGE_SIZE = 40'000;
inline constexpr std::size_t WORLDBANK_DESCRIPTION_MAX_CHARS = 140;
inline constexpr std::string_view WORLDBANK_NO_LIST = "no indicator list";

// GET /v2/indicator: format = json, per_page = 40000.
Request build_worldbank_request(const Agent& agent);

// Maps each indicator of the list at "/1" as the answer is parsed, so that
// the 40,000 of them never stand whole in memory as a document tree.
class WorldbankIndicatorSink final : public JsonElementSink {
 public:
  void begin_list() override;
  void element(nlohmann::json&& indicator) override;

  // The records, or Shape "no indicator list" when the answer (as parsed,
  // without the streamed elements) has no array at "/1" or the list was empty.
  DatasetsOrError take_records(const nlohmann::json& answer) &&;

 private:
  std::vector<Dataset> records_;
  std::uint64_t indicators_ = 0;
};

// One indicator as a finished Dataset, or nothing.
std::optional<Dataset> worldbank_to_dataset(const nlohmann::json& indicator);

// The registry's entry point: the whole listing.
DatasetsOrError list_worldbank(const AdapterCtx& ctx);

}  // namespace vlk
