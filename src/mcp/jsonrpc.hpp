// The JSON-RPC messages of the MCP server: errors, results (every object
// result carries "resultType" and the server's identity in "_meta"), and the
// protocol facts the server announces. Messages are plain JSON values whose
// object keys print in ascending byte order; writing them is the server's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vlk::mcp {

// In the order the server names them; only the first is announced per
// request in _meta, the other two are negotiated by `initialize`.
inline constexpr std::array<std::string_view, 3> SUPPORTED_PROTOCOL_VERSIONS = {"2026-07-28", "2025-11-25",
                                                                                "2025-06-18"};
inline constexpr std::string_view PER_REQUEST_VERSION = "2026-07-28";
inline constexpr std::string_view DEFAULT_NEGOTIATED_VERSION = "2025-11-25";

// How long clients may reuse the tool list and discovery answers.
inline constexpr std::uint64_t TTL_MS = 3'600'000;

inline constexpr std::string_view PROTOCOL_VERSION_META = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view CLIENT_CAPABILITIES_META = "io.modelcontextprotocol/clientCapabilities";
inline constexpr std::string_view SERVER_INFO_META = "io.modelcontextprotocol/serverInfo";

// JSON-RPC error codes the server answers with.
inline constexpr std::int64_t PARSE_ERROR = -32700;
inline constexpr std::int64_t INVALID_REQUEST = -32600;
inline constexpr std::int64_t METHOD_NOT_FOUND = -32601;
inline constexpr std::int64_t INVALID_PARAMS = -32602;
inline constexpr std::int64_t INTERNAL_ERROR = -32603;
inline constexpr std::int64_t UNSUPPORTED_VERSION = -32022;

// {"name":"velkaris","version":<program version>}
nlohmann::json server_info();
nlohmann::json cache_scope_public();
nlohmann::json supported_versions_json();
nlohmann::json capabilities_json();
// What the server tells an agent about itself, with the registry's size.
std::string server_instructions();

nlohmann::json jsonrpc_error(const nlohmann::json& id, std::int64_t code, std::string_view message,
                             const std::optional<nlohmann::json>& data = std::nullopt);
nlohmann::json jsonrpc_result(const nlohmann::json& id, nlohmann::json result);

// The message as one compact line with its line feed; invalid UTF-8 in a
// string becomes U+FFFD.
std::string message_line(const nlohmann::json& message);

}  // namespace vlk::mcp
