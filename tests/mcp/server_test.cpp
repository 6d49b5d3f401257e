// The server loop with a stand-in child: a small script started in place of
// the program, whose last argument picks what it does (print a document,
// fail with an error event, sleep until killed, flood its stderr, die by a
// signal). Shows the worker's replies, the busy and duplicate refusals,
// cancellation and the end of serving reaping every child, a refused worker
// thread answered with an error, and a closed stdout ending the server with a
// broken-pipe error.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include "lib/json_parse.hpp"
#include "mcp/server.hpp"
#include "support/output_capture.hpp"
#include "support/scratch_dir.hpp"

namespace vlk::mcp {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The `for last` loop leaves last set to the final argument, which picks the behaviour. args
// echoes all arguments and two environment variables, printing "unset" when the cache variable is
// absent. fail writes a plain line and then an error event to stderr and exits 1. sleepN records
// its pid in PID_DIR/sleepN and execs sleep, so the recorded pid is the sleeping process. flood
// writes 3000 stderr lines, more than a default pipe buffer holds, before its document. killed
// sends itself SIGKILL.
constexpr std::string_view STAND_IN = R"(#!/bin/sh
for last; do :; done
case "$last" in
  args) printf '{"args":"%s","timeout":"%s","cache":"%s"}\n' "$*" "$VELKARIS_CONNECT_TIMEOUT" "${VELKARIS_CACHE_DIR-unset}" ;;
  fail) echo plain >&2
        printf '{"causes":["c"],"event":"error","message":"m","schema":"velkaris-events/1","try":"t"}\n' >&2
        exit 1 ;;
  sleep*) echo $$ > "$PID_DIR/$last"
          exec sleep 60 ;;
  flood) i=0
         while [ $i -lt 3000 ]; do echo "a line of chatter that fills the pipe long before the end $i" >&2; i=$((i+1)); done
         echo '{"done":true}' ;;
  killed) kill -9 $$ ;;
esac
)";

// The server reads input_read_ on its own thread with its stdout redirected into output_write_;
// the test writes requests into input_write_ and reads replies from output_read_.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As under `mcp`: a closed stdout is a write error, not a signal.
    saved_quiet_pipe_ = QUIET_BROKEN_PIPE.exchange(false);
    // With SIGPIPE ignored, a write to a closed stdout fails with EPIPE instead of killing the
    // test process, which ClosedStdoutEndsServingWithABrokenPipe relies on.
    saved_sigpipe_ = std::signal(SIGPIPE, SIG_IGN);
    program_ = dir_ / "stand-in";
    // The script is written and then made executable, so the server can exec it as its program.
    testing_support::write_file(program_, STAND_IN);
    ::chmod(program_.c_str(), 0755);
    // PID_DIR tells the script where to record pids, which pid_of reads back.
    env_.set("PID_DIR", dir_.path().native());
    int in[2];
    int out[2];
    // O_CLOEXEC keeps children from inheriting these ends; a child holding input_write_ would keep
    // the server's input open after close_input, so end of input would never arrive.
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    input_read_ = in[0];
    input_write_ = in[1];
    output_read_ = out[0];
    output_write_ = out[1];
    // Server replies go into the pipe instead of the real stdout.
    stream_test_hooks::redirect(StdStream::Stdout, output_write_);
  }

  void TearDown() override {
    // Input is closed before the join because serve returns only on end of input or on a write
    // error, so joining first could hang.
    close_input();
    if (serving_.joinable()) serving_.join();
    // The redirect is undone before output_write_ is closed below, so the server stream no longer
    // points at that descriptor.
    stream_test_hooks::redirect(StdStream::Stdout, -1);
    for (int fd : {input_read_, output_read_, output_write_})
      if (fd >= 0) ::close(fd);
    // Both process-wide settings changed in SetUp are put back for later tests.
    QUIET_BROKEN_PIPE.store(saved_quiet_pipe_);
    std::signal(SIGPIPE, saved_sigpipe_);
  }

  void serve(ChildOptions options = {}, ThreadStarter start_thread = start_system_thread) {
    // The ThreadStarter lets a test make worker start-up fail; serve's Status is stored in
    // result_, which is read only after the thread is joined.
    server_ = std::make_unique<McpServer>(program_, options, std::move(start_thread));
    serving_ = std::thread([this] { result_ = server_->serve(input_read_); });
  }

  void send(std::string_view line) {
    const std::string text = std::string(line) + "\n";
    // Each message is one newline-terminated line, and a short write fails the test.
    ASSERT_EQ(::write(input_write_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  void call(std::string_view id, std::string_view tool, std::string_view query) {
    // id is raw JSON, so string ids are passed with their quotes; tool and query are spliced in
    // unescaped, so they must contain no quote.
    send(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"{}","arguments":{{"query":"{}"}}}}}})",
                     id, tool, query));
  }

  void cancel(std::string_view id) {
    // A cancellation has no id of its own; requestId is raw JSON, as in call.
    send(fmt::format(R"({{"jsonrpc":"2.0","method":"notifications/cancelled","params":{{"requestId":{}}}}})", id));
  }

  // The next reply line, or "" when none comes within the wait.
  std::string next_reply(std::chrono::milliseconds wait = 10s) {
    // Lines are cut from pending_, which keeps bytes read past the last newline for the next call;
    // wait bounds each poll rather than the whole call, and a silent or closed pipe gives "".
    for (;;) {
      if (auto feed = pending_.find('\n'); feed != std::string::npos) {
        std::string line = pending_.substr(0, feed);
        pending_.erase(0, feed + 1);
        return line;
      }
      pollfd ready{output_read_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return "";
      char buffer[65536];
      const ssize_t got = ::read(output_read_, buffer, sizeof buffer);
      if (got <= 0) return "";
      pending_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  json next_json(std::chrono::milliseconds wait = 10s) {
    const std::string line = next_reply(wait);
    auto parsed = parse_json(line);
    EXPECT_TRUE(parsed.has_value()) << "not a reply: " << line;
    // An unparsable line fails the expectation and yields null JSON rather than throwing.
    return parsed ? *parsed : json();
  }

  // The pid the stand-in recorded under `name`, once it has.
  pid_t pid_of(std::string_view name) {
    // Up to 500 tries 10 ms apart, about five seconds. Only text ending in a newline counts, so a
    // half-written pid is never read, and "<missing>" or empty text means not written yet.
    for (int tries = 0; tries < 500; ++tries) {
      const std::string text = testing_support::read_file(dir_ / name);
      if (text != "<missing>" && !text.empty() && text.back() == '\n') return std::stoi(text);
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the stand-in never started as " << name;
    return -1;
  }

  // Gone and reaped: not even a zombie answers a signal 0 with success.
  static bool reaped(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

  // Setting -1 makes this idempotent, so TearDown after finish does not close the descriptor
  // twice.
  void close_input() {
    if (input_write_ >= 0) ::close(input_write_);
    input_write_ = -1;
  }

  // Closing input ends serve, and after the join result_ holds what serve returned.
  Status finish() {
    close_input();
    serving_.join();
    return result_;
  }

  testing_support::ScratchDir dir_;
  output_testing::EnvScope env_;
  output_testing::OutputSettingsScope settings_{StatusMode::Plain, true, false};
  // Captures what the server copies from a child's stderr.
  output_testing::OutputCapture stderr_{StdStream::Stderr};
  std::filesystem::path program_;
  int input_read_ = -1, input_write_ = -1, output_read_ = -1, output_write_ = -1;
  std::unique_ptr<McpServer> server_;
  std::thread serving_;
  Status result_;
  std::string pending_;
  // Both saved values are restored in TearDown.
  bool saved_quiet_pipe_ = true;
  void (*saved_sigpipe_)(int) = SIG_DFL;
};

TEST_F(ServerTest, ChildDocumentBecomesTheResultWithTheServersFlagsAndEnvironment) {
  // Going by the expected output, the cache directory becomes the child's VELKARIS_CACHE_DIR and 7
  // its VELKARIS_CONNECT_TIMEOUT, while true adds --quiet and 2 adds two --verbose, all placed
  // before the tool name; search also gets its default --timeout=20, with the query after "--".
  serve(ChildOptions{"/tmp/vlk-cache", 7, true, 2});
  call("1", "search", "args");
  const json reply = next_json();
  EXPECT_EQ(reply["id"], 1);
  EXPECT_EQ(reply["result"]["isError"], false);
  // structuredContent is the document the child printed, parsed as JSON.
  EXPECT_EQ(reply["result"]["structuredContent"],
            json({{"args", "--quiet --verbose --verbose search --json --timeout=20 -- args"},
                  {"cache", "/tmp/vlk-cache"},
                  {"timeout", "7"}}));
  // finish succeeds once input ends with no write error.
  EXPECT_TRUE(finish().has_value());
}

TEST_F(ServerTest, WithoutACacheDirectoryNoneIsSet) {
  // With the variable unset and default options, the child sees no cache variable at all, and its
  // connect timeout comes through as "10".
  env_.set("VELKARIS_CACHE_DIR", std::nullopt);
  serve();
  call("\"a\"", "search", "args");
  const json reply = next_json();
  EXPECT_EQ(reply["id"], "a");
  EXPECT_EQ(reply["result"]["structuredContent"]["cache"], "unset");
  EXPECT_EQ(reply["result"]["structuredContent"]["timeout"], "10");
}

TEST_F(ServerTest, FailingChildGivesAToolErrorAndItsStderrIsCopied) {
  serve();
  call("2", "search", "fail");
  const json reply = next_json();
  EXPECT_EQ(reply["result"]["isError"], true);
  // The child's error event becomes the tool-error text: the message, then indented Cause and Try
  // lines.
  EXPECT_EQ(reply["result"]["content"][0]["text"], "Error: m\n  Cause: c\n  Try:   t");
  EXPECT_TRUE(finish().has_value());
  // This is checked after finish so all copying is done; the non-JSON line and the event both
  // reach stderr, in that order.
  EXPECT_NE(stderr_.text().find("plain\n{\"causes\":[\"c\"]"), std::string::npos) << stderr_.text();
}

TEST_F(ServerTest, ChattyChildNeverBlocks) {
  serve();
  call("3", "search", "flood");
  // The reply arrives only if the server reads the child's stderr while it waits for stdout;
  // otherwise the child blocks on a full stderr pipe and never prints its document. The longer
  // wait covers 3000 lines.
  const json reply = next_json(30s);
  EXPECT_EQ(reply["result"]["structuredContent"], json({{"done", true}}));
}

TEST_F(ServerTest, ChildKilledFromOutside) {
  serve();
  call("4", "search", "killed");
  // A child killed by a signal yields a JSON-RPC error naming the signal, not a tool result.
  EXPECT_EQ(next_json()["error"]["message"], "the command exited with signal: 9 (SIGKILL) and no error event");
}

TEST_F(ServerTest, FifthCallIsBusyDuplicatesRefusedPingAnsweredCancelReaps) {
  serve();
  // sleep1 to sleep4 keep four calls running.
  for (int i = 1; i <= 4; ++i) call(std::to_string(i), "search", fmt::format("sleep{}", i));
  std::vector<pid_t> pids;
  // Waiting for every pid ensures all four children are running before the fifth call is sent.
  for (int i = 1; i <= 4; ++i) pids.push_back(pid_of(fmt::format("sleep{}", i)));

  call("5", "search", "args");
  // At the limit of four the call gets a tool-error result (isError true) rather than a JSON-RPC
  // error.
  json busy = next_json();
  EXPECT_EQ(busy["id"], 5);
  EXPECT_EQ(busy["result"]["isError"], true);
  EXPECT_TRUE(busy["result"]["content"][0]["text"].get<std::string>().starts_with(
      "Error: 4 calls are already running, the most vlk mcp runs at once"));

  call("2", "search", "args");
  // A second request reusing the id of a running call is a JSON-RPC -32600 error.
  EXPECT_EQ(dump_json(next_json()),
            R"({"error":{"code":-32600,"message":"a request with this id is still running"},"id":2,"jsonrpc":"2.0"})");

  send(R"({"jsonrpc":"2.0","id":"p","method":"ping"})");
  // The read loop keeps answering other requests while calls run.
  EXPECT_EQ(next_json()["id"], "p");

  // The id "1" and 1.0 are other calls than 1.
  cancel("\"1\"");
  // Neither "1" nor 1.0 matches call 1; only the numeric 1 does, and the loop below waits up to
  // five seconds for that child to be reaped while call 2's child stays alive.
  cancel("1.0");
  cancel("1");
  for (int tries = 0; tries < 500 && !reaped(pids[0]); ++tries) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(reaped(pids[0]));
  EXPECT_FALSE(reaped(pids[1]));

  // The id is free again and a fresh call under it answers.
  call("1", "search", "args");
  // The next reply is the fresh call's success, so the cancelled call sent no reply before it.
  json again = next_json();
  EXPECT_EQ(again["id"], 1);
  EXPECT_EQ(again["result"]["isError"], false);

  // The end of input stops the rest; none of them answers.
  EXPECT_TRUE(finish().has_value());
  // End of input stops and reaps the three children still sleeping, and no reply for them appears
  // within 200 ms.
  for (pid_t pid : pids) EXPECT_TRUE(reaped(pid)) << pid;
  EXPECT_EQ(next_reply(200ms), "");
}

TEST_F(ServerTest, CallWhoseWorkerThreadIsRefusedIsAnsweredAndServingGoesOn) {
  int refusals_left = 1;
  // The starter throws a system_error with EAGAIN for the first call only, then starts threads
  // normally.
  serve({}, [&refusals_left](std::function<void()> body) {
    if (refusals_left-- > 0) throw std::system_error(EAGAIN, std::generic_category());
    return std::thread(std::move(body));
  });
  call("1", "search", "sleep1");
  // Code -32603, with the system_error's text for EAGAIN appended after the fixed prefix.
  EXPECT_EQ(dump_json(next_json()),
            R"({"error":{"code":-32603,"message":"no worker could be started for this call: )"
            R"(Resource temporarily unavailable"},"id":1,"jsonrpc":"2.0"})");
  // Its entry is gone (the id is free again) and the next call is served.
  call("1", "search", "args");
  const json again = next_json();
  EXPECT_EQ(again["id"], 1);
  EXPECT_EQ(again["result"]["isError"], false);
  EXPECT_TRUE(finish().has_value());
  // A stand-in stopped before it could record its pid leaves nothing to reap.
  const std::string recorded = testing_support::read_file(dir_ / "sleep1");
  if (!recorded.empty() && recorded.back() == '\n') {
    EXPECT_TRUE(reaped(std::stoi(recorded)));
  }
}

TEST_F(ServerTest, ClosedStdoutEndsServingWithABrokenPipe) {
  serve();
  call("1", "search", "sleep1");
  const pid_t pid = pid_of("sleep1");
  ::close(output_read_);
  output_read_ = -1;
  // The reply to this ping is the write into the closed pipe.
  send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  // serve ends on its own, without input being closed; its Status carries the broken-pipe error,
  // and the sleeping child has been reaped.
  serving_.join();
  ASSERT_FALSE(result_.has_value());
  EXPECT_TRUE(result_.error().has_broken_pipe());
  EXPECT_TRUE(reaped(pid));
}

TEST_F(ServerTest, ProgramThatCannotStart) {
  program_ = dir_ / "missing";
  serve();
  send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"sources"}})");
  // A program that cannot be executed yields a JSON-RPC error carrying the system text for a
  // missing file.
  EXPECT_EQ(next_json()["error"]["message"], "cannot start velkaris: No such file or directory");
}

}  // namespace
}  // namespace vlk::mcp
