// The source registry: the one static table of the 76 sources the program can
// ask, in their fixed order, with how each is asked (its kind and that kind's
// data), its key needs, whether its answers may be cached and its category.
//
// Everything here is constant, trivially destructible data: detached source
// threads may still read rows while the process exits. Rows are shared by
// reference, never copied into owned storage. Ids are compared byte for byte.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "lib/credentials.hpp"
#include "lib/dataset.hpp"
#include "net/fetch_error.hpp"
#include "sources/category.hpp"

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

// (context, query as typed, wanted record count 1..100) -> records.
using SearchFn = DatasetsOrError (*)(const AdapterCtx&, std::string_view query, std::uint64_t per_source);
// (context) -> the source's whole listing.
using ListFn = DatasetsOrError (*)(const AdapterCtx&);

// One CKAN installation.
struct CkanPortal {
  std::string_view api_base;      // action API, no trailing "/"
  std::string_view dataset_page;  // landing prefix, ends in "/"
  bool bilingual_org_titles;      // publisher keeps the part before " | "
};

// One EBI Search domain.
struct EbiDomain {
  std::string_view domain;
  std::string_view landing_prefix;  // the accession is appended
};

// One STAC API.
struct StacCatalog {
  std::string_view collections_url;
  std::string_view publisher;
  // The collection id is appended; absent: collections_url + "/" + id.
  std::optional<std::string_view> landing_prefix;
};

// (agency id, dataflow id) -> landing address, or nothing when the agency
// publishes no page for that dataflow.
using SdmxLandingFn = std::optional<std::string> (*)(std::string_view agency, std::string_view dataflow);

// One SDMX structure service.
struct SdmxAgency {
  std::string_view dataflows_url;
  std::string_view publisher;
  SdmxLandingFn landing;
};

// Base addresses (scheme and host; NADA's end in "/index.php"), no trailing "/".
struct DataverseSite {
  std::string_view base;
};
struct NadaCatalog {
  std::string_view base;
};
struct SocrataDiscovery {
  std::string_view base;
};

// The kind of a row with its data; the variant index is the kind's tag.
using SourceKind = std::variant<SearchFn, ListFn, const CkanPortal*, DataverseSite, NadaCatalog, SocrataDiscovery,
                                const EbiDomain*, const StacCatalog*, const SdmxAgency*>;

enum class KindTag : std::uint8_t {
  Search = 0,
  Listed = 1,
  Ckan = 2,
  Dataverse = 3,
  Nada = 4,
  Socrata = 5,
  EbiSearch = 6,
  Stac = 7,
  Sdmx = 8,
};

constexpr KindTag kind_tag(const SourceKind& kind) { return static_cast<KindTag>(kind.index()); }

// Catalog kinds (Listed, Stac, Sdmx) are downloaded whole and searched
// locally; the others are asked live per query.
constexpr bool is_catalog_kind(const SourceKind& kind) {
  const KindTag tag = kind_tag(kind);
  return tag == KindTag::Listed || tag == KindTag::Stac || tag == KindTag::Sdmx;
}

enum class KeyNeed : std::uint8_t { Required = 0, Optional = 1, None = 2 };

struct SourceSpec {
  SourceKind kind;
  std::string_view id;
  std::string_view name;
  std::string_view protocol;
  std::string_view docs;
  std::optional<std::string_view> opt_in;  // asked only when named with -s
  std::optional<std::string_view> notice;  // attribution notice
  KeySlot key_slot;                        // slot 0 when key_need is None
  KeyNeed key_need;
  bool cache_answers;  // effective only for live kinds
  Category category;
};

// Rows must outlive every thread without running a destructor at exit.
static_assert(std::is_trivially_destructible_v<SourceSpec>);

inline constexpr std::size_t SOURCE_COUNT = 76;

// The rows in their fixed order.
extern const std::array<SourceSpec, SOURCE_COUNT> SOURCE_REGISTRY;

// The ids of the rows, in registry order.
std::span<const std::string_view> source_ids();

// The row whose id equals `id` exactly, or nullptr.
const SourceSpec* find_source(std::string_view id);

// Position of a row of SOURCE_REGISTRY in the table.
std::size_t source_index(const SourceSpec& row);

constexpr bool is_catalog_source(const SourceSpec& row) { return is_catalog_kind(row.kind); }
constexpr bool uses_answers_cache(const SourceSpec& row) { return row.cache_answers && !is_catalog_kind(row.kind); }
constexpr bool needs_key(const SourceSpec& row) { return row.key_need == KeyNeed::Required; }

}  // namespace vlk
