// The reply of a finished tool call from what its child printed and how it
// ended, the tool error result, and the stderr relay (error events, the
// tail of plain lines, the copy on the server's stderr).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>

#include "lib/json_parse.hpp"
#include "mcp/stderr_relay.hpp"
#include "mcp/tool_result.hpp"

namespace vlk::mcp {
namespace {

using json = nlohmann::json;

constexpr int exited(int code) { return code << 8; }


std::string error_message_of(const ChildReport& report) {
  const json reply = reply_for_child(7, report);
  EXPECT_EQ(reply["error"]["code"], -32603) << dump_json(reply);
  return reply["error"]["message"].get<std::string>();
}

TEST(ReplyForChild, SuccessCarriesTheDocumentTwice) {
  ChildReport report;
  report.stdout_bytes = "{\"schema\":\"velkaris-sources/1\",\"n\":1}\n";
  report.wait_status = exited(0);
  const json reply = reply_for_child(7, report);
  EXPECT_EQ(dump_json(reply["result"]["content"]),
            R"([{"text":"{\"schema\":\"velkaris-sources/1\",\"n\":1}","type":"text"}])");
  EXPECT_EQ(reply["result"]["structuredContent"], json::parse(R"({"n":1,"schema":"velkaris-sources/1"})"));
  EXPECT_EQ(reply["result"]["isError"], false);
  EXPECT_EQ(reply["result"]["resultType"], "complete");
  // An error event of a child that exited with 0 plays no part.
  report.failure = Failure{"m", {}, "t"};
  EXPECT_EQ(reply_for_child(7, report), reply);
}

TEST(ReplyForChild, Errors) {
  ChildReport report;
  report.wait_status = exited(0);
  EXPECT_EQ(error_message_of(report), "the command printed no JSON object: EOF while parsing a value at line 1 column 0");
  report.stdout_bytes = " \n\t\n";
  EXPECT_EQ(error_message_of(report), "the command printed no JSON object: EOF while parsing a value at line 1 column 0");
  report.stdout_bytes = "[1,2]\n";
  EXPECT_EQ(error_message_of(report), "the command printed JSON that is not an object");
  report.stdout_bytes = "{\"a\":1} {}";
  EXPECT_TRUE(error_message_of(report).starts_with("the command printed no JSON object: ")) << error_message_of(report);

  report.stdout_bytes.clear();
  report.wait_status = exited(1);
  EXPECT_EQ(error_message_of(report), "the command exited with exit status: 1 and no error event");
  report.wait_status = SIGKILL;
  EXPECT_EQ(error_message_of(report), "the command exited with signal: 9 (SIGKILL) and no error event");
  report.wait_status = exited(3);
  report.tail = {"a", "b"};
  EXPECT_EQ(error_message_of(report), "the command exited with exit status: 3 and no error event; its stderr ended with:\na\nb");

  report.read_error = "Input/output error";
  EXPECT_EQ(error_message_of(report), "cannot read what the command printed: Input/output error");
  report.wait_status = std::unexpected(std::string("No child processes"));
  EXPECT_EQ(error_message_of(report), "cannot wait for the command: No child processes");
}

TEST(ReplyForChild, FailedChildWithAnErrorEvent) {
  ChildReport report;
  report.wait_status = exited(1);
  report.failure = Failure{"no source answered", {"cause one", "cause two"}, "search again"};
  report.tail = {"ignored"};
  const json reply = reply_for_child("a", report);
  EXPECT_EQ(reply["id"], "a");
  EXPECT_EQ(reply["result"]["isError"], true);
  EXPECT_EQ(reply["result"]["content"][0]["text"],
            "Error: no source answered\n  Cause: cause one\n  Cause: cause two\n  Try:   search again");
  EXPECT_EQ(dump_json(reply["result"]["structuredContent"]),
            R"({"causes":["cause one","cause two"],"event":"error","message":"no source answered","schema":"velkaris-events/1","try":"search again"})");
}

TEST(ToolFailureResult, EmptyHintLeavesTheTryLabel) {
  EXPECT_EQ(tool_failure_result(Failure{"m", {}, ""})["content"][0]["text"], "Error: m\n  Try:");
}

TEST(ExitStatusText, Forms) {
  EXPECT_EQ(exit_status_text(exited(0)), "exit status: 0");
  EXPECT_EQ(exit_status_text(exited(2)), "exit status: 2");
  EXPECT_EQ(exit_status_text(SIGTERM), "signal: 15 (SIGTERM)");
  EXPECT_EQ(exit_status_text(SIGSEGV | 0x80), "signal: 11 (SIGSEGV) (core dumped)");
}

TEST(DecodedTrimmed, TrailingUnicodeWhiteSpaceAndBadBytes) {
  EXPECT_EQ(decoded_trimmed("  a b \xe3\x80\x80\r\n"), "  a b");
  EXPECT_EQ(decoded_trimmed("a\xff\n"), "a\xEF\xBF\xBD");
  EXPECT_EQ(decoded_trimmed(" \n"), "");
}

struct RelayRun {
  std::string copied;
  StderrRelay relay{[this](std::string_view line) { copied += line; }};
};

std::string error_event(std::string_view message, std::string_view hint) {
  return dump_json(json{{"causes", json::array({"c"})}, {"event", "error"}, {"message", message},
                        {"schema", "velkaris-events/1"}, {"try", hint}}) +
         "\n";
}

TEST(StderrRelay, CopiesEveryLineAndKeepsTheLastFivePlainOnes) {
  RelayRun run;
  run.relay.feed("one\r\ntwo  \n\n");
  run.relay.feed(R"({"event":"stage","message":"s","schema":"velkaris-events/1"})" "\nthr");
  run.relay.feed("ee\nfour\nfive\n[1]\nsix\nseven");
  run.relay.finish();
  EXPECT_EQ(run.copied,
            "one\ntwo\n\n{\"event\":\"stage\",\"message\":\"s\",\"schema\":\"velkaris-events/1\"}\nthree\nfour\nfive\n"
            "[1]\nsix\nseven\n");
  EXPECT_EQ(std::vector<std::string>(run.relay.tail().begin(), run.relay.tail().end()),
            (std::vector<std::string>{"four", "five", "[1]", "six", "seven"}));
  EXPECT_FALSE(run.relay.failure().has_value());
}

TEST(StderrRelay, TheLastErrorEventWinsAndTheUsageHintNamesTheToolList) {
  RelayRun run;
  run.relay.feed(error_event("first", "h"));
  run.relay.feed(error_event("second", "run with --help to see what is accepted"));
  // Error events that do not read as a failure are dropped.
  run.relay.feed(R"({"event":"error","message":5,"causes":[],"try":"x","schema":"velkaris-events/1"})" "\n");
  run.relay.feed(R"({"event":"error","message":"m","try":"x","schema":"velkaris-events/1"})" "\n");
  run.relay.finish();
  ASSERT_TRUE(run.relay.failure().has_value());
  EXPECT_EQ(run.relay.failure()->message, "second");
  EXPECT_EQ(run.relay.failure()->causes, std::vector<std::string>{"c"});
  EXPECT_EQ(run.relay.failure()->try_hint, "pass the arguments tools/list gives this tool, with the values it lists");
  EXPECT_TRUE(run.relay.tail().empty());
}

TEST(StderrRelay, LongLinesAndEventsOfOtherSchemas) {
  RelayRun run;
  const std::string long_line(20000, 'x');
  run.relay.feed(long_line.substr(0, 9000));
  run.relay.feed(long_line.substr(9000) + "\n");
  run.relay.feed(R"({"event":"error","message":"m","causes":[],"try":"t","schema":"other/1"})" "\n");
  run.relay.finish();
  ASSERT_EQ(run.relay.tail().size(), 2u);
  EXPECT_EQ(run.relay.tail().front(), long_line);
  EXPECT_FALSE(run.relay.failure().has_value());
}

}  // namespace
}  // namespace vlk::mcp
