// The configuration record each protocol family and catalog reader is given
// by its registry row: which installation to ask and how its pages are
// addressed. A record is constant data owned by exactly one row.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vlk {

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

}  // namespace vlk
