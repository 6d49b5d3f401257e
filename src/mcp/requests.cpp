/*
 * Turns one input line into a ToolRun without keeping state: blank lines are skipped, non-JSON
 * text gets a parse error, and a parsed value passes the envelope checks of sort_message before
 * handle_request dispatches on the method. Notifications and responses never get a reply; a
 * cancellation notification becomes a Cancel carrying its requestId, and tools/call stops at the
 * child's argument list.
 */
#include "mcp/requests.hpp"

#include <fmt/format.h>

#include "lib/json_parse.hpp"
#include "mcp/jsonrpc.hpp"
#include "mcp/tool_call.hpp"
#include "mcp/tool_list.hpp"
#include "mcp/tool_result.hpp"

namespace vlk::mcp {
namespace {

using json = nlohmann::json;

bool is_json_white_space_only(std::string_view line) {
  return line.find_first_not_of(" \t\n\f\r") == std::string_view::npos;
}

// Some(reply) when the request's _meta names a protocol version this server
// does not serve per request.
std::optional<json> version_refusal(const json& id, const json& params) {
  auto meta = params.find("_meta");
  // A missing, non-object or empty _meta makes no version demand, so the request is answered as
  // usual.
  if (meta == params.end() || !meta->is_object() || meta->empty()) return std::nullopt;
  auto version = meta->find(PROTOCOL_VERSION_META);
  if (version == meta->end()) return std::nullopt;
  // Only the per-request version passes, and only with client capabilities beside it; any other
  // value, e.g. "2025-06-18", is refused as unsupported even though initialize would accept it.
  if (version->is_string() && version->get<std::string>() == PER_REQUEST_VERSION) {
    if (meta->contains(CLIENT_CAPABILITIES_META)) return std::nullopt;
    return jsonrpc_error(id, INVALID_PARAMS,
                         "a 2026-07-28 request carries io.modelcontextprotocol/clientCapabilities in _meta");
  }
  return jsonrpc_error(id, UNSUPPORTED_VERSION, "Unsupported protocol version",
                       json{{"requested", *version}, {"supported", supported_versions_json()}});
}

json initialize_result(const json& params) {
  std::string version(DEFAULT_NEGOTIATED_VERSION);
  if (auto asked = params.find("protocolVersion"); asked != params.end() && asked->is_string()) {
    const std::string text = asked->get<std::string>();
    // Only the second and third supported versions can be negotiated; anything else falls back, so
    // asking for "2026-07-28" yields "2025-11-25".
    for (std::string_view negotiable : {SUPPORTED_PROTOCOL_VERSIONS[1], SUPPORTED_PROTOCOL_VERSIONS[2]})
      if (text == negotiable) version = text;
  }
  return {{"capabilities", capabilities_json()},
          {"instructions", server_instructions()},
          {"protocolVersion", version},
          {"serverInfo", server_info()}};
}

json discover_result() {
  return {{"cacheScope", cache_scope_public()},
          {"capabilities", capabilities_json()},
          {"instructions", server_instructions()},
          {"supportedVersions", supported_versions_json()},
          {"ttlMs", TTL_MS}};
}

json tools_list_reply(const json& id) {
  auto tools = tools_list();
  if (!tools) return jsonrpc_error(id, INTERNAL_ERROR, tools.error().message());
  return jsonrpc_result(id, {{"cacheScope", cache_scope_public()}, {"tools", std::move(*tools)}, {"ttlMs", TTL_MS}});
}

ToolRun tools_call(const json& id, const json& params) {
  CallTranslation call = translate_tool_call(params);
  if (auto* refused = std::get_if<CallRefused>(&call)) return Reply{jsonrpc_error(id, refused->code, refused->message)};
  // An argument Error is answered as a successful result carrying the tool error, unlike a
  // refusal, which becomes a JSON-RPC error.
  if (auto* error = std::get_if<Error>(&call)) return Reply{jsonrpc_result(id, tool_error_result(*error))};
  return Run{std::move(std::get<ChildArgs>(call).argv), id};
}

Reply refuse(const json& id, std::int64_t code, std::string_view message) {
  return Reply{jsonrpc_error(id, code, message)};
}

// The envelope checks of a parsed message, in their fixed order.
ToolRun sort_message(const json& message) {
  // Arrays, and so batches, are refused first, with a null id since none can be read.
  if (!message.is_object())
    return refuse(nullptr, INVALID_REQUEST, "a message is one JSON object; batches are not part of MCP");
  auto jsonrpc = message.find("jsonrpc");
  const bool version_ok = jsonrpc != message.end() && jsonrpc->is_string() && jsonrpc->get<std::string>() == "2.0";
  if (message.empty()) return Ignore{};
  auto method = message.find("method");
  const bool has_method = method != message.end() && method->is_string();
  auto params_member = message.find("params");
  const json params = params_member != message.end() && params_member->is_object() ? *params_member : json::object();
  auto id = message.find("id");
  // A message without an id is a notification and is never answered; only a cancellation naming a
  // requestId leads to anything.
  if (id == message.end()) {
    if (version_ok && has_method && method->get<std::string>() == "notifications/cancelled") {
      if (auto request_id = request_id_of(params)) return Cancel{std::move(*request_id)};
    }
    return Ignore{};
  }
  // An id together with a result or error member marks a response from the client, which is not
  // answered.
  if (message.contains("result") || message.contains("error")) return Ignore{};
  if (!version_ok) return refuse(*id, INVALID_REQUEST, "jsonrpc must be \"2.0\"");
  if (!has_method) return refuse(*id, INVALID_REQUEST, "a request names its method as a string");
  // An id of the wrong type is checked last and refused with a null id rather than echoed back.
  if (!id->is_string() && !id->is_number())
    return refuse(nullptr, INVALID_REQUEST, "a request id is a string or a number");
  return handle_request(*id, method->get<std::string>(), params);
}

}  // namespace

ToolRun sort_line(std::string_view line) {
  if (is_json_white_space_only(line)) return Ignore{};
  auto message = parse_json(line);
  if (!message) return refuse(nullptr, PARSE_ERROR, "not JSON in UTF-8");
  return sort_message(*message);
}

ToolRun handle_request(const json& id, std::string_view method, const json& params) {
  // The version check comes first, so an unknown method with a wrong version gets
  // UNSUPPORTED_VERSION, not METHOD_NOT_FOUND.
  if (auto refusal = version_refusal(id, params)) return Reply{std::move(*refusal)};
  if (method == "ping") return Reply{jsonrpc_result(id, json::object())};
  if (method == "initialize") return Reply{jsonrpc_result(id, initialize_result(params))};
  if (method == "server/discover") return Reply{jsonrpc_result(id, discover_result())};
  if (method == "tools/list") return Reply{tools_list_reply(id)};
  if (method == "tools/call") return tools_call(id, params);
  return refuse(id, METHOD_NOT_FOUND, fmt::format("unknown method {}", method));
}

// Any value counts, null or an object included; the server matches it to running calls by its
// compact text.
std::optional<json> request_id_of(const json& params) {
  auto found = params.find("requestId");
  if (found == params.end()) return std::nullopt;
  return *found;
}

std::string request_key(const json& id) { return dump_json(id); }

}  // namespace vlk::mcp
