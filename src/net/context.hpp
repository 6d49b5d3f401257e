// The run context: what every source job of one run shares — the keys, the
// cache directory, the one HTTP agent and the stop flag of the search
// deadline. Built once on the main thread before any source thread starts and
// shared by reference count; afterwards only `stop` changes, once, from false
// to true.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

#include "lib/credentials.hpp"
#include "lib/error.hpp"
#include "net/agent.hpp"

namespace vlk {

struct Context {
  Context(Credentials credentials_in, std::filesystem::path cache_dir_in, Agent agent_in)
      : credentials(std::move(credentials_in)), cache_dir(std::move(cache_dir_in)), agent(std::move(agent_in)) {}

  const Credentials credentials;
  const std::filesystem::path cache_dir;
  const Agent agent;
  // Set by the source runner when it stops waiting; paged downloads look at
  // it before each page.
  std::atomic<bool> stop{false};
};

// The directories, the agent and the credentials of this run. Fails only
// when there is no home directory. Creates no directory.
Result<std::shared_ptr<Context>> load_context();

}  // namespace vlk
