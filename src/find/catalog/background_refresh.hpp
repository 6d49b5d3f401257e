// Hands the download of expired or missing catalogs to a detached
// `cache warm` process of this program, after a search's source jobs have
// ended, except for a source resting after an outage, whose marker stops this
// request too. The warming marker of each catalog is the claim: only the
// search that creates it starts a child for that catalog. Nothing is printed; a
// child that cannot be started releases its claims so the next search tries
// again.
//
// The child is started without a shell: this executable with the arguments
// "--quiet", "cache", "warm", "--source" and the claimed ids joined by ",";
// the environment of this process plus VELKARIS_CACHE_DIR; standard streams
// on the null device; no other descriptor; default signal actions and an
// empty signal mask; a process group of its own. Nothing waits for it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "find/outcome.hpp"
#include "net/context.hpp"
#include "lib/spawn.hpp"

namespace vlk {

// Returns true when a background download is under way for every catalog
// this search would have refreshed (started here or claimed by another
// process), false when there was nothing to refresh, OFFLINE is set, or no
// download could be handed on. Runs on the main thread, once per search.
bool start_background_refresh(const Context& ctx, const std::vector<SourceOutcome>& outcomes);

// The ids of catalog rows that answered from an expired catalog or were
// still downloading theirs, in outcome order.
std::vector<std::string_view> refresh_ids(const std::vector<SourceOutcome>& outcomes);

// Starts the child for `ids` (joined by ","); false when it could not be
// started.
using WarmChildStarter =
    std::function<bool(const std::filesystem::path& cache_dir, const std::vector<std::string_view>& ids)>;

// The whole step with the child's start given, so that it can run without
// starting processes.
bool refresh_in_background(const std::filesystem::path& cache_dir, const std::vector<SourceOutcome>& outcomes,
                           bool offline, const WarmChildStarter& start_child);

// The child's argument list after the program path.
std::vector<std::string> warm_child_arguments(const std::vector<std::string_view>& ids);

// Starts `program` detached as described above; false on any failure.
bool spawn_warm_child(const std::filesystem::path& program, const std::filesystem::path& cache_dir,
                      const std::vector<std::string_view>& ids);

}  // namespace vlk
