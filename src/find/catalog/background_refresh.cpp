/*
 * Picks the catalog sources of a finished search that need a new download, drops those resting
 * after an outage, claims each through its warming marker and starts one detached child for all
 * the claims. refresh_in_background holds this logic with the child start passed in.
 * start_background_refresh supplies the global OFFLINE flag and start_real_child, which spawns the
 * current executable.
 */
#include "find/catalog/background_refresh.hpp"

#include "cache/store.hpp"
#include "lib/settings.hpp"
#include "lib/spawn.hpp"

namespace vlk {
namespace {

namespace fs = std::filesystem;

constexpr const char* CACHE_DIR_VARIABLE = "VELKARIS_CACHE_DIR";

bool needs_refresh(const SourceOutcome& outcome) {
  // Outcomes without a spec, and outcomes of non-catalog sources, never lead to a refresh.
  if (outcome.spec == nullptr || !is_catalog_source(*outcome.spec)) return false;
  const auto kind = outcome.status.kind();
  return kind == SourceStatus::Kind::ExpiredCatalog || kind == SourceStatus::Kind::Downloading;
}

bool start_real_child(const fs::path& cache_dir, const std::vector<std::string_view>& ids) {
  const auto program = current_executable();
  if (!program) return false;
  return spawn_warm_child(*program, cache_dir, ids);
}

}  // namespace

std::vector<std::string_view> refresh_ids(const std::vector<SourceOutcome>& outcomes) {
  std::vector<std::string_view> ids;
  for (const SourceOutcome& outcome : outcomes)
    if (needs_refresh(outcome)) ids.push_back(outcome.spec->id);
  return ids;
}

bool refresh_in_background(const fs::path& cache_dir, const std::vector<SourceOutcome>& outcomes, bool offline,
                           const WarmChildStarter& start_child) {
  std::vector<std::string_view> ids = refresh_ids(outcomes);
  // A resting source answered from its stored catalog; the download would be
  // the very request its outage stops. A later search refreshes it.
  std::erase_if(ids, [&](std::string_view id) {
    return cache_marker_age(cache_dir, CacheNamespace::Outages, id).has_value();
  });
  // Offline is tested after the outage filter but before any claim, so nothing is marked while
  // offline.
  if (ids.empty() || offline) return false;
  std::vector<std::string_view> claimed;
  // Only ids whose marker mark_warming reports as newly made are claimed. The rest are left to
  // whichever process holds them.
  for (std::string_view id : ids)
    if (mark_warming(cache_dir, id)) claimed.push_back(id);
  if (claimed.empty()) {
    // Every download belongs to someone else, or no claim could be made.
    for (std::string_view id : ids)
      if (!cache_marker_age(cache_dir, CacheNamespace::Warming, id)) return false;
    return true;
  }
  // One child serves every claimed id. If it cannot start, the claims are released so that the
  // next search can claim them again.
  if (start_child(cache_dir, claimed)) return true;
  for (std::string_view id : claimed) clear_warming(cache_dir, id);
  return false;
}

bool start_background_refresh(const Context& ctx, const std::vector<SourceOutcome>& outcomes) {
  return refresh_in_background(ctx.cache_dir, outcomes, OFFLINE.load(), start_real_child);
}

std::vector<std::string> warm_child_arguments(const std::vector<std::string_view>& ids) {
  std::string joined;
  for (std::string_view id : ids) {
    if (!joined.empty()) joined.push_back(',');
    joined.append(id);
  }
  // For example, ids a and b give --quiet cache warm --source a,b.
  return {"--quiet", "cache", "warm", "--source", std::move(joined)};
}

bool spawn_warm_child(const fs::path& program, const fs::path& cache_dir, const std::vector<std::string_view>& ids) {
  SpawnPlan plan;
  plan.program = program;
  plan.arguments = warm_child_arguments(ids);
  // The child gets this search's cache directory through the environment, on top of this process's
  // own variables.
  plan.environment = environment_with({{CACHE_DIR_VARIABLE, cache_dir.native()}});
  // A process group of its own keeps the child apart from this process's group, and nothing waits
  // for it.
  plan.own_process_group = true;
  return spawn_child(plan).has_value();
}

}  // namespace vlk
