/*
 * Builds the shared run context. The directories are looked up first, so a missing home directory
 * fails before the agent is built or any credentials are read.
 */
#include "net/context.hpp"

#include "lib/dirs.hpp"

namespace vlk {

Result<std::shared_ptr<Context>> load_context() {
  auto dirs = app_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  Agent agent = build_agent();
  Credentials credentials = load_credentials(dirs->config);
  return std::make_shared<Context>(std::move(credentials), std::move(dirs->cache), std::move(agent));
}

}  // namespace vlk
