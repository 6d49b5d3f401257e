// Sorting stdin lines and answering requests: the envelope checks in their
// order, the protocol-version rules of _meta, and the replies of ping,
// initialize and server/discover exactly as they go on the wire.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "lib/json_parse.hpp"
#include "mcp/jsonrpc.hpp"
#include "mcp/requests.hpp"
#include "sources/registry.hpp"

namespace vlk::mcp {
namespace {

using json = nlohmann::json;

// The _meta entry every reply result in these tests carries; it is spliced as raw text at the
// start of the expected result, which matches dump_json's sorted key order because '_' sorts
// before lowercase letters.
const char* const META = R"("_meta":{"io.modelcontextprotocol/serverInfo":{"name":"velkaris","version":"0.9.0"}})";

// The wire form of a Reply, or a word for the other outcomes.
std::string outcome_of(std::string_view line) {
  // sort_line takes the raw line with its newline, and outcome_of flattens the ToolRun
  // alternatives into one comparable string: a Reply as its dumped message, a Cancel or Run as its
  // dumped id, anything else as "ignore".
  ToolRun run = sort_line(line);
  if (auto* reply = std::get_if<Reply>(&run)) return dump_json(reply->message);
  if (auto* cancel = std::get_if<Cancel>(&run)) return "cancel " + dump_json(cancel->request_id);
  if (auto* start = std::get_if<Run>(&run)) return "run " + dump_json(start->id);
  return "ignore";
}

// id is raw JSON text inserted unquoted, so callers pass "null", "1" or "\"a\""; the key order
// error, id, jsonrpc is the sorted order dump_json emits.
std::string error_line(std::string_view id, int code, std::string_view message) {
  return fmt::format(R"({{"error":{{"code":{},"message":{}}},"id":{},"jsonrpc":"2.0"}})", code, dump_json(message),
                     id);
}

TEST(SortLine, EnvelopeChecksInOrder) {
  // too_deep is 129 nested arrays and must be a parse error, while deep_enough is one object
  // around 127 arrays, 128 levels, and parses (then is ignored for lacking a method), so the depth
  // limit lies between 128 and 129.
  const std::string too_deep = std::string(129, '[') + std::string(129, ']');
  const std::string deep_enough = "{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}";
  const struct {
    std::string line;
    std::string expected;
  } cases[] = {
      {"\n", "ignore"},
      {" \t\f\r\n", "ignore"},
      {"{}\n", "ignore"},
      {"nope\n", error_line("null", -32700, "not JSON in UTF-8")},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"} x\n", error_line("null", -32700, "not JSON in UTF-8")},
      {"{\"jsonrpc\":\"2.0\",\"id\":\"\xff\",\"method\":\"ping\"}\n", error_line("null", -32700, "not JSON in UTF-8")},
      {too_deep + "\n", error_line("null", -32700, "not JSON in UTF-8")},
      {deep_enough + "\n", "ignore"},
      {"[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]\n",
       error_line("null", -32600, "a message is one JSON object; batches are not part of MCP")},
      {"5\n", error_line("null", -32600, "a message is one JSON object; batches are not part of MCP")},
      {R"({"id":1,"method":"ping"})", error_line("1", -32600, "jsonrpc must be \"2.0\"")},
      {R"({"jsonrpc":"1.0","id":"a","method":"ping"})", error_line("\"a\"", -32600, "jsonrpc must be \"2.0\"")},
      {R"({"jsonrpc":"2.0","id":[1],"method":5})", error_line("[1]", -32600, "a request names its method as a string")},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})",
       error_line("null", -32600, "a request id is a string or a number")},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
       error_line("null", -32600, "a request id is a string or a number")},
      {R"({"jsonrpc":"bad","id":1,"result":{}})", "ignore"},
      {R"({"id":1,"error":{}})", "ignore"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "ignore"},
      {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})", "cancel 1"},
      {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"1"}})", "cancel \"1\""},
      {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":[2]}})", "cancel [2]"},
      {R"({"method":"notifications/cancelled","params":{"requestId":1}})", "ignore"},
      {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{}})", "ignore"},
      {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":[1]})", "ignore"},
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"sources"}})", "run 7"},
  };
  // The cases fix the order. Blank lines and {} are ignored. Unparsable text, trailing text, a
  // lone 0xFF byte (not UTF-8) and excess depth answer -32700 with id null. A non-object is
  // -32600. Then come jsonrpc, method type and id type, each echoing the id when usable, so [1] is
  // echoed for the method error because the id check comes later. Result or error objects are
  // ignored whatever their jsonrpc. Notifications are ignored except cancelled, with jsonrpc,
  // object params and a requestId of any JSON type.
  for (const auto& c : cases) EXPECT_EQ(outcome_of(c.line), c.expected) << c.line;
}

TEST(SortLine, ParamsThatAreNoObjectCountAsEmpty) {
  // Array params are treated as {}, so the call fails for naming no tool (-32602) rather than for
  // the type of params.
  EXPECT_EQ(outcome_of(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":[1]})"),
            error_line("1", -32602, "tools/call names a tool"));
}

TEST(RequestKey, KeepsTheJsonFormOfTheId) {
  // request_key keeps the id's JSON text, so 7, "7" and 7.0 give three different keys: a string id
  // never collides with a number, nor 7.0 with 7.
  EXPECT_EQ(request_key(json::parse("7")), "7");
  EXPECT_EQ(request_key(json::parse("\"7\"")), "\"7\"");
  EXPECT_EQ(request_key(json::parse("7.0")), "7.0");
  EXPECT_NE(request_key(json::parse("7")), request_key(json::parse("7.0")));
}

// answer bypasses sort_line and calls handle_request directly with a parsed id and params; a
// Cancel or Run outcome shows as "not a reply".
std::string answer(std::string_view method, std::string_view params = "{}", std::string_view id = "1") {
  ToolRun run = handle_request(json::parse(id), method, json::parse(params));
  if (auto* reply = std::get_if<Reply>(&run)) return dump_json(reply->message);
  return "not a reply";
}

TEST(HandleRequest, PingCarriesTheResultEnvelope) {
  // Even ping's empty result gets the _meta entry and resultType "complete".
  EXPECT_EQ(answer("ping"), fmt::format(R"({{"id":1,"jsonrpc":"2.0","result":{{{},"resultType":"complete"}}}})", META));
}

TEST(HandleRequest, ProtocolVersionInMeta) {
  // The supported list every -32022 error carries, newest first.
  const std::string supported = R"(["2026-07-28","2025-11-25","2025-06-18"])";
  // The oldest listed version, sent through _meta, is still refused with -32022, and the requested
  // value is echoed as sent.
  EXPECT_EQ(answer("ping", R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2025-06-18"}})"),
            fmt::format(R"({{"error":{{"code":-32022,"data":{{"requested":"2025-06-18","supported":{}}},"message":"Unsupported protocol version"}},"id":1,"jsonrpc":"2.0"}})",
                        supported));
  // A number is echoed as a number, not turned into text.
  EXPECT_EQ(answer("ping", R"({"_meta":{"io.modelcontextprotocol/protocolVersion":5}})"),
            fmt::format(R"({{"error":{{"code":-32022,"data":{{"requested":5,"supported":{}}},"message":"Unsupported protocol version"}},"id":1,"jsonrpc":"2.0"}})",
                        supported));
  // The newest version requires io.modelcontextprotocol/clientCapabilities in _meta; without it
  // the reply is -32602.
  EXPECT_EQ(answer("ping", R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}})"),
            error_line("1", -32602, "a 2026-07-28 request carries io.modelcontextprotocol/clientCapabilities in _meta"));
  // Only the key's presence counts: a null value passes and the reply equals a plain ping.
  EXPECT_EQ(answer("ping", R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":null}})"),
            answer("ping"));
  // The version check comes before the method, unknown methods included.
  EXPECT_EQ(answer("nope", R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"x"}})").find("-32022") != std::string::npos, true);
  // A _meta that is empty, not an object, or lacks the version key leaves the reply identical to a
  // plain ping.
  for (const char* params : {R"({"_meta":{}})", R"({"_meta":5})", R"({"_meta":{"other":1}})"})
    EXPECT_EQ(answer("ping", params), answer("ping")) << params;
}

TEST(HandleRequest, InitializeNegotiates) {
  const struct {
    const char* params;
    const char* version;
  } cases[] = {
      {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
      {R"({"protocolVersion":"2025-11-25"})", "2025-11-25"},
      {R"({"protocolVersion":"2026-07-28"})", "2025-11-25"},
      {R"({"protocolVersion":"1999-01-01"})", "2025-11-25"},
      {R"({"protocolVersion":20250618})", "2025-11-25"},
      {"{}", "2025-11-25"},
  };
  // The two older listed versions are echoed back; the newest version, an unknown string, a number
  // and a missing version are all answered with the middle listed version.
  for (const auto& c : cases) {
    const json reply = json::parse(answer("initialize", c.params));
    EXPECT_EQ(reply["result"]["protocolVersion"], c.version) << c.params;
  }
  const std::string whole = answer("initialize", R"({"protocolVersion":"2025-06-18"})");
  // The full reply with every key in sorted order; instructions are compared through dump_json so
  // the test does not depend on their text.
  EXPECT_EQ(whole, fmt::format(R"({{"id":1,"jsonrpc":"2.0","result":{{{},"capabilities":{{"tools":{{}}}},"instructions":{},"protocolVersion":"2025-06-18","resultType":"complete","serverInfo":{{"name":"velkaris","version":"0.9.0"}}}}}})",
                               META, dump_json(server_instructions())));
  // The instructions embed the size of SOURCE_REGISTRY, so a registry change needs no edit here.
  EXPECT_NE(server_instructions().find(
                fmt::format("velkaris searches {} dataset sources with one query.", SOURCE_REGISTRY.size())),
            std::string::npos);
}

TEST(HandleRequest, ServerDiscover) {
  // A string id "d" comes back as a string; ttlMs 3600000 is one hour, and supportedVersions
  // repeats the newest-first list of the -32022 data.
  EXPECT_EQ(answer("server/discover", "{}", "\"d\""),
            fmt::format(R"({{"id":"d","jsonrpc":"2.0","result":{{{},"cacheScope":"public","capabilities":{{"tools":{{}}}},"instructions":{},"resultType":"complete","supportedVersions":["2026-07-28","2025-11-25","2025-06-18"],"ttlMs":3600000}}}})",
                        META, dump_json(server_instructions())));
}

TEST(HandleRequest, UnknownMethodsAreExact) {
  // Method names match exactly: a case difference, the empty name and an unserved method all get
  // -32601, with the name appended to the message.
  for (const char* method : {"Ping", "tools/List", "", "resources/list"})
    EXPECT_EQ(answer(method), error_line("1", -32601, std::string("unknown method ") + method)) << method;
}

TEST(HandleRequest, ToolsListEnvelope) {
  const json reply = json::parse(answer("tools/list"));
  const json& result = reply["result"];
  std::vector<std::string> keys;
  // result.items() walks keys in sorted order, so the vector comparison checks the exact set of
  // five keys and not only their presence.
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"_meta", "cacheScope", "resultType", "tools", "ttlMs"}));
  EXPECT_EQ(result["ttlMs"], 3600000);
  EXPECT_EQ(result["cacheScope"], "public");
  ASSERT_EQ(result["tools"].size(), 3u);
}

TEST(JsonRpc, ResultsThatAreNoObjectPassUnchanged) {
  // A non-object result is left as given, with no _meta or resultType merged in.
  EXPECT_EQ(dump_json(jsonrpc_result(1, json::array({1}))), R"({"id":1,"jsonrpc":"2.0","result":[1]})");
  // message_line escapes the newlines inside the id and the message and ends with exactly one
  // newline, so every message stays one line on stdout.
  EXPECT_EQ(message_line(jsonrpc_error("a\nb", -1, "x\ny")),
            "{\"error\":{\"code\":-1,\"message\":\"x\\ny\"},\"id\":\"a\\nb\",\"jsonrpc\":\"2.0\"}\n");
}

}  // namespace
}  // namespace vlk::mcp
