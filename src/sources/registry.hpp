// The source registry: the one static table of the sources the program can
// ask, in their fixed order, with how each is asked (its kind and that kind's
// data), its key needs, whether its answers may be cached and its category.
//
// Everything here is constant, trivially destructible data: detached source
// threads may still read rows while the process exits. Rows are shared by
// reference, never copied into owned storage. Ids are compared byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "lib/credentials.hpp"
#include "sources/adapter.hpp"
#include "sources/category.hpp"
#include "sources/family_config.hpp"

namespace vlk {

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

// The rows in their fixed order. The count is the table's own: a row added
// in registry.cpp is the whole change, so nothing else states how many.
extern const std::span<const SourceSpec> SOURCE_REGISTRY;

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
