/*
 * Turns a source's status into the short label shown for it. Each kind reads only the field that
 * its factory sets.
 */
#include "find/outcome.hpp"

#include <fmt/format.h>

namespace vlk {

std::string status_label(const SourceStatus& status) {
  using Kind = SourceStatus::Kind;
  switch (status.kind()) {
    case Kind::Ok:
      return "ok";
    case Kind::Cached:
      return "cached";
    case Kind::StaleCache:
      return fmt::format("stale cache ({})", status.error()->fmt());
    case Kind::ExpiredCatalog:
      return "expired catalog";
    case Kind::Failed:
      return status.error()->fmt();
    case Kind::MissingKey:
      return fmt::format("needs ${}", key_env_name(status.slot()));
    case Kind::Resting:
      return fmt::format("skipped, outage {} s ago", status.outage_age_s());
    case Kind::NotWaited:
      // duration_cast truncates, so a wait of 2.9 s shows as 2.
      return fmt::format("not waited for after {} s",
                         std::chrono::duration_cast<std::chrono::seconds>(status.waited()).count());
    case Kind::Downloading:
      return "downloading its catalog";
  }
  // A Kind outside the listed enumerators reaches this line and gets an empty label.
  return {};
}

}  // namespace vlk
