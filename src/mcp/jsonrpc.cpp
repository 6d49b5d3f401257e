/*
 * Builds JSON-RPC 2.0 messages for the MCP server. It provides the server info, the supported
 * protocol versions, the capabilities and the instructions text. It also builds the error and
 * result envelopes and the newline-terminated line each message is written as.
 */
#include "mcp/jsonrpc.hpp"

#include <fmt/format.h>

#include "build_info.hpp"
#include "cli/surface.hpp"
#include "lib/json_parse.hpp"
#include "sources/registry.hpp"

namespace vlk::mcp {

nlohmann::json server_info() { return {{"name", PROGRAM_NAME}, {"version", PROGRAM_VERSION}}; }

nlohmann::json cache_scope_public() { return "public"; }

nlohmann::json supported_versions_json() {
  nlohmann::json versions = nlohmann::json::array();
  for (std::string_view version : SUPPORTED_PROTOCOL_VERSIONS) versions.push_back(version);
  return versions;
}

nlohmann::json capabilities_json() { return {{"tools", nlohmann::json::object()}}; }

// The source count is read from the registry, so the number always matches its size.
std::string server_instructions() {
  return fmt::format(
      "velkaris searches {} dataset sources with one query. `search` returns one merged, deduplicated, ranked "
      "list; `sources` lists the sources and whether their keys are set; `inspect` reads one dataset page's "
      "schema.org or Croissant metadata.",
      SOURCE_REGISTRY.size());
}

nlohmann::json jsonrpc_error(const nlohmann::json& id, std::int64_t code, std::string_view message,
                             const std::optional<nlohmann::json>& data) {
  nlohmann::json error = {{"code", code}, {"message", message}};
  if (data) error["data"] = *data;
  // The error body holds code and message, plus data only when one is given; the id is echoed as
  // passed.
  return {{"error", std::move(error)}, {"id", id}, {"jsonrpc", "2.0"}};
}

nlohmann::json jsonrpc_result(const nlohmann::json& id, nlohmann::json result) {
  // Only object results get resultType and _meta with the server info; an array or scalar result
  // goes out unchanged.
  if (result.is_object()) {
    result["resultType"] = "complete";
    result["_meta"] = {{SERVER_INFO_META, server_info()}};
  }
  return {{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

// Each message ends with a line feed, one message per line.
std::string message_line(const nlohmann::json& message) { return dump_json(message) + "\n"; }

}  // namespace vlk::mcp
