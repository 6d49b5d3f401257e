// The job of one source in one search: decides whether the source may be
// asked (a required key is missing; it failed hard less than 600 s ago and
// `ask_resting` is clear, which for a catalog source stops only the download
// of a catalog it does not have), whether a cached answer stands in (fresh for 6 h,
// unless refresh), asks it by kind (its own entry point, a protocol family,
// or a local search over its downloaded catalog, downloading a missing one
// on the spot), and leaves behind what the result implies: a new answer in
// the "queries" cache, a deleted or written outage marker, a downloaded
// catalog. A failed request falls back to the cached answer read before it
// (StaleCache).
//
// `run_source` is the body of a source thread: it reports exactly one
// outcome on the channel, advances the progress bar by one (except for a
// missing key) and never throws; an exception from anywhere inside the job
// makes the outcome Failed "the adapter crashed". Every cache failure is
// silent. File names come only from registry ids and the hashed query.
#pragma once

#include <cstddef>
#include <memory>

#include "find/outcome.hpp"
#include "find/result_channel.hpp"
#include "net/context.hpp"
#include "output/progress.hpp"

namespace vlk {

// An outcome filed under the row's position in `SearchOptions::sources`.
struct SourceMessage {
  std::size_t index = 0;
  SourceOutcome outcome;
};
using SourceSender = ChannelSender<SourceMessage>;
using SourceReceiver = ChannelReceiver<SourceMessage>;

// Everything a source thread touches, owned or static.
struct SourceJob {
  SourceSender results;
  std::shared_ptr<Context> context;
  std::shared_ptr<const SearchOptions> options;
  const SourceSpec* spec = nullptr;  // a constant row
  ProgressBar bar;
  std::size_t index = 0;
  bool refresh = false;
};

// Sends one (index, outcome); a send that finds the receiver gone is dropped.
void run_source(SourceJob job) noexcept;

// Asks the source and applies the cache effects; the outcome's `elapsed` is
// left for the caller. An exception from the source's code passes through.
SourceOutcome ask_source(const Context& ctx, const SearchOptions& options, const SourceSpec& row, bool refresh);

}  // namespace vlk
