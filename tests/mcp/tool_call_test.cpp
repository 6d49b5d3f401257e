// tools/call arguments turned into the child's command line: flags in key
// order with their values joined, positional values after "--", the search
// deadline, and each refusal with its text.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "lib/json_parse.hpp"
#include "mcp/requests.hpp"
#include "mcp/tool_call.hpp"
#include "output/error_report.hpp"

namespace vlk::mcp {
namespace {

using json = nlohmann::json;
using Argv = std::vector<std::string>;

// The argv of an accepted call; fails the test otherwise.
Argv argv_of(std::string_view params) {
  // translate_tool_call yields ChildArgs on success, Error for a tool-level problem or CallRefused
  // for a protocol-level one; argv_of fails the test on either refusal and returns an empty argv.
  CallTranslation call = translate_tool_call(json::parse(params));
  if (auto* args = std::get_if<ChildArgs>(&call)) return args->argv;
  if (auto* error = std::get_if<Error>(&call)) ADD_FAILURE() << params << " refused: " << error->message();
  if (auto* refused = std::get_if<CallRefused>(&call)) ADD_FAILURE() << params << " refused: " << refused->message;
  return {};
}

// "message | hint" of a tool error; the JSON-RPC code and message of a refusal.
std::string refusal_of(std::string_view params) {
  CallTranslation call = translate_tool_call(json::parse(params));
  if (auto* error = std::get_if<Error>(&call)) {
    // The Error is rendered through build_error_report, so the string shows the message and Try
    // hint a client would see.
    const Failure failure = build_error_report(*error);
    return failure.message + " | " + failure.try_hint;
  }
  // A CallRefused carries a JSON-RPC code and message instead.
  if (auto* refused = std::get_if<CallRefused>(&call)) return fmt::format("{} {}", refused->code, refused->message);
  return "accepted";
}

TEST(ToolCall, CommandLines) {
  const struct {
    const char* params;
    Argv argv;
  } cases[] = {
      {R"({"name":"search","arguments":{"refresh":true,"query":"sea surface temperature","limit":5}})",
       {"search", "--json", "--limit=5", "--refresh", "--timeout=20", "--", "sea surface temperature"}},
      {R"({"name":"search","arguments":{"query":"q","refresh":false,"timeout":45}})",
       {"search", "--json", "--timeout=45", "--", "q"}},
      {R"({"name":"search","arguments":{"query":"q","timeout":300}})", {"search", "--json", "--timeout=300", "--", "q"}},
      {R"({"name":"search","arguments":{"query":"q","source":[]}})", {"search", "--json", "--timeout=20", "--", "q"}},
      {R"({"name":"search","arguments":{"query":"q","source":["zenodo","figshare"]}})",
       {"search", "--json", "--source=zenodo", "--source=figshare", "--timeout=20", "--", "q"}},
      {R"({"name":"search","arguments":{"query":"-x","exclude":["--json"],"sort":"-v"}})",
       {"search", "--json", "--exclude=--json", "--sort=-v", "--timeout=20", "--", "-x"}},
      {R"({"name":"search","arguments":{"query":""}})", {"search", "--json", "--timeout=20", "--", ""}},
      {R"({"name":"sources"})", {"sources", "--json"}},
      {R"({"name":"sources","arguments":null})", {"sources", "--json"}},
      {R"({"name":"inspect","arguments":{"url":"https://example.org/d/1"}})",
       {"inspect", "--json", "--", "https://example.org/d/1"}},
      {R"({"name":"inspect","arguments":{"url":"u","offline":true}})", {"inspect", "--json", "--offline", "--", "u"}},
  };
  // Layout: tool name, --json, then each argument as --long=value in byte order of its key,
  // whatever order it was sent in. True booleans are bare flags and false ones vanish; each list
  // item is its own flag, and an empty list adds nothing. Positional values come after "--".
  // Search always gets --timeout, 20 when none is given, while sources and inspect get none. A
  // value starting with a dash stays a value, being joined with '=' or placed after "--". Null
  // arguments count as none.
  for (const auto& c : cases) EXPECT_EQ(argv_of(c.params), c.argv) << c.params;
}

TEST(ToolCall, Refusals) {
  const char* const list_hint = "pass the arguments tools/list gives this tool, with the values it lists";
  const char* const type_hint = "tools/list shows the type of each argument";
  const struct {
    const char* params;
    std::string expected;
  } cases[] = {
      {R"({})", "-32602 tools/call names a tool"},
      {R"({"name":7})", "-32602 tools/call names a tool"},
      {R"({"name":null})", "-32602 tools/call names a tool"},
      {R"({"name":"Search"})", "-32602 Unknown tool: Search"},
      {R"({"name":"s"})", "-32602 Unknown tool: s"},
      {R"({"name":"sources","arguments":[]})", "-32602 tool arguments are a JSON object"},
      {R"({"name":"sources","arguments":"x"})", "-32602 tool arguments are a JSON object"},
      {R"({"name":"sources","arguments":{"x":1}})", "sources has no argument `x` | tools/list shows the arguments it takes"},
      {R"({"name":"search","arguments":{"query":"q","per_source":1}})",
       "search has no argument `per_source` | tools/list shows the arguments it takes"},
      {R"({"name":"search","arguments":{"query":"q","only":["zenodo"]}})",
       "search has no argument `only` | tools/list shows the arguments it takes"},
      {R"({"name":"search","arguments":{"query":"q","timeout":0}})",
       "timeout 0 waits for every source, and a search over MCP always has a deadline | pass a timeout of 1 or more "
       "seconds, or leave it out for the default"},
      {R"({"name":"search","arguments":{"query":"q","timeout":301}})",
       "timeout 301 is past the 300 second deadline a search over MCP may have | pass a timeout from 1 to 300 "
       "seconds, or leave it out for the default"},
      {R"({"name":"search","arguments":{"query":"q","timeout":"30"}})", std::string("`timeout` takes an integer | ") + type_hint},
      {R"({"name":"search","arguments":{"query":"q","limit":-1}})", std::string("`limit` takes an integer | ") + type_hint},
      {R"({"name":"search","arguments":{"query":"q","limit":2.5}})", std::string("`limit` takes an integer | ") + type_hint},
      {R"({"name":"search","arguments":{"query":"a\u0000b"}})",
       "`query` holds a NUL character, which no command line can carry | pass the value without it"},
      {R"({"name":"search","arguments":{}})", std::string("search needs `query` | ") + list_hint},
      {R"({"name":"search","arguments":{"timeout":0}})", std::string("search needs `query` | ") + list_hint},
      {R"({"name":"search","arguments":{"query":"q","source":"zenodo"}})",
       std::string("`source` takes a list of strings | ") + type_hint},
      {R"({"name":"search","arguments":{"query":"q","source":["zenodo",5]}})",
       std::string("`source` takes a list of strings | ") + type_hint},
      {R"({"name":"search","arguments":{"query":["a"]}})", std::string("`query` takes a string | ") + type_hint},
      {R"({"name":"search","arguments":{"query":"q","refresh":"yes"}})", std::string("`refresh` takes true or false | ") + type_hint},
      {R"({"name":"inspect","arguments":{"url":5}})", std::string("`url` takes a string | ") + type_hint},
      // The first failing key in byte order decides.
      {R"({"name":"search","arguments":{"zz":1,"limit":"x","query":"q"}})", std::string("`limit` takes an integer | ") + type_hint},
  };
  // A missing or non-string tool name, an unknown one (matched exactly, so "Search" and "s" fail)
  // and non-object arguments are JSON-RPC -32602 refusals; all argument problems are tool errors
  // with a Try hint. timeout takes 1 to 300; limit takes only non-negative whole numbers; a NUL is
  // refused because argv strings end at NUL. A missing query is reported even when another value,
  // such as timeout 0, would also fail.
  for (const auto& c : cases) EXPECT_EQ(refusal_of(c.params), c.expected) << c.params;
}

TEST(ToolCall, ToolErrorsAreResultsNotJsonRpcErrors) {
  // handle_request turns a tool error into a successful JSON-RPC reply whose result is marked
  // isError.
  ToolRun run = handle_request(json(3), "tools/call", json::parse(R"({"name":"sources","arguments":{"x":1}})"));
  const json& reply = std::get<Reply>(run).message;
  // The content text is the rendered report: an Error line, then an indented Try line, with no
  // Cause line because there are no causes.
  EXPECT_EQ(dump_json(reply["result"]["content"]),
            R"([{"text":"Error: sources has no argument `x`\n  Try:   tools/list shows the arguments it takes","type":"text"}])");
  EXPECT_EQ(reply["result"]["isError"], true);
  // structuredContent holds the same error as an event object, with an empty causes list.
  EXPECT_EQ(dump_json(reply["result"]["structuredContent"]),
            R"({"causes":[],"event":"error","message":"sources has no argument `x`","schema":"velkaris-events/1","try":"tools/list shows the arguments it takes"})");
  ToolRun accepted = handle_request(json("a"), "tools/call", json::parse(R"({"name":"sources"})"));
  // An accepted call is not answered here; it comes back as a Run carrying the id, for the server
  // to start.
  ASSERT_TRUE(std::holds_alternative<mcp::Run>(accepted));
  EXPECT_EQ(std::get<mcp::Run>(accepted).id, json("a"));
}

TEST(ToolCall, CountArguments) {
  Arg verbose;
  verbose.name = "verbose";
  verbose.long_name = "verbose";
  verbose.type = ArgType::Count;
  verbose.repeatable = true;
  EXPECT_FALSE(arg_value_text(verbose, json(2)).has_value());  // counts are flags, never a value
  Arg limit;
  limit.name = "limit";
  limit.long_name = "limit";
  limit.type = ArgType::Integer;
  // 0 is valid integer text here; a negative number is refused as "not an integer".
  EXPECT_EQ(*arg_value_text(limit, json(0)), "0");
  EXPECT_EQ(build_error_report(arg_value_text(limit, json(-3)).error()).message, "`limit` takes an integer");
}

TEST(CheckDeadline, DefaultOnlyWhenAbsent) {
  Arg timeout;
  timeout.name = "timeout_s";
  timeout.long_name = "timeout";
  timeout.type = ArgType::Integer;
  timeout.default_values = {"20"};
  // The key is looked up by long_name ("timeout"), not by name ("timeout_s"); when it is absent,
  // the default becomes the flag.
  EXPECT_EQ(*check_deadline({timeout}, json::object()), std::optional<std::string>("--timeout=20"));
  // When the key is present, even with the wrong type, no flag is returned, and the value is left
  // to the per-argument checks.
  EXPECT_EQ(*check_deadline({timeout}, json{{"timeout", 1}}), std::nullopt);
  EXPECT_EQ(*check_deadline({timeout}, json{{"timeout", "x"}}), std::nullopt);
  timeout.default_values.clear();
  // Without a default, or without any timeout argument, the result is still a success holding no
  // flag.
  EXPECT_EQ(*check_deadline({timeout}, json::object()), std::nullopt);
  EXPECT_EQ(*check_deadline({}, json::object()), std::nullopt);
}

}  // namespace
}  // namespace vlk::mcp
