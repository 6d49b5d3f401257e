// What the source jobs of one search share and what each reports back: the
// search options, the status of one source with its label, and the outcome
// message. A source counts as having answered when its status is ok, cached,
// stale cache or expired catalog; only those carry records.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/credentials.hpp"
#include "lib/dataset.hpp"
#include "net/fetch_error.hpp"
#include "sources/registry.hpp"

namespace vlk {

// One per search, shared read-only by all its jobs.
struct SearchOptions {
  std::string query;                          // the query words joined by one space
  std::vector<const SourceSpec*> sources;     // chosen rows, registry order
  std::uint64_t per_source = 10;
  bool ask_resting = false;                   // skip the outage check (-s or --offline)
};

class SourceStatus {
 public:
  enum class Kind : std::uint8_t {
    Ok = 0,
    Cached = 1,
    StaleCache = 2,
    ExpiredCatalog = 3,
    Failed = 4,
    MissingKey = 5,
    Resting = 6,
    NotWaited = 7,
    Downloading = 8,
  };

  static SourceStatus ok() { return SourceStatus(Kind::Ok); }
  static SourceStatus cached() { return SourceStatus(Kind::Cached); }
  // The cached answer stood in for a request that failed with `error`.
  static SourceStatus stale_cache(FetchError error) { return SourceStatus(Kind::StaleCache, std::move(error)); }
  static SourceStatus expired_catalog() { return SourceStatus(Kind::ExpiredCatalog); }
  static SourceStatus failed(FetchError error) { return SourceStatus(Kind::Failed, std::move(error)); }
  static SourceStatus missing_key(KeySlot slot) {
    SourceStatus status(Kind::MissingKey);
    status.slot_ = slot;
    return status;
  }
  static SourceStatus resting(std::uint64_t outage_age_s) {
    SourceStatus status(Kind::Resting);
    status.outage_age_s_ = outage_age_s;
    return status;
  }
  static SourceStatus not_waited(std::chrono::nanoseconds waited) {
    SourceStatus status(Kind::NotWaited);
    status.waited_ = waited;
    return status;
  }
  static SourceStatus downloading() { return SourceStatus(Kind::Downloading); }

  Kind kind() const { return kind_; }
  // The request's failure of StaleCache and Failed; nullptr otherwise.
  const FetchError* error() const { return error_ ? &*error_ : nullptr; }
  KeySlot slot() const { return slot_; }                       // MissingKey
  std::uint64_t outage_age_s() const { return outage_age_s_; }  // Resting
  std::chrono::nanoseconds waited() const { return waited_; }   // NotWaited

  // Ok, Cached, StaleCache or ExpiredCatalog.
  bool answered() const {
    return kind_ == Kind::Ok || kind_ == Kind::Cached || kind_ == Kind::StaleCache || kind_ == Kind::ExpiredCatalog;
  }

  bool operator==(const SourceStatus&) const = default;

 private:
  explicit SourceStatus(Kind kind, std::optional<FetchError> error = std::nullopt)
      : kind_(kind), error_(std::move(error)) {}

  Kind kind_;
  std::optional<FetchError> error_;
  KeySlot slot_ = KeySlot::Huggingface;
  std::uint64_t outage_age_s_ = 0;
  std::chrono::nanoseconds waited_{0};
};

// "ok", "cached", "stale cache ({})", "expired catalog", the error's text,
// "needs ${}", "skipped, outage {} s ago", "not waited for after {} s"
// (whole seconds), "downloading its catalog".
std::string status_label(const SourceStatus& status);

// The one message a source job sends.
struct SourceOutcome {
  std::vector<Dataset> datasets;  // empty unless the source answered
  std::chrono::nanoseconds elapsed{0};
  SourceStatus status = SourceStatus::ok();
  const SourceSpec* spec = nullptr;  // a row of SOURCE_REGISTRY
};

}  // namespace vlk
