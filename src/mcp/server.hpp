// The MCP server of one `mcp` run: reads one JSON-RPC message per line on
// the calling thread, answers what it can at once and starts each tool call
// as a child process of the program, which a worker thread of its own reads
// and answers. At most MAX_RUNNING_CALLS calls run at once; a cancelled call
// or the end of serving kills and reaps its child and gets no reply; a call
// whose worker cannot be started is stopped the same way and gets an error.
//
// Locks: replies, and every line copied to stderr, are written whole under
// the stream's own write lock (output/stream); the table of running calls
// has its own lock, never held while writing. Whoever takes a call out of
// the table reaps its child.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/error.hpp"
#include "mcp/child_process.hpp"
#include "mcp/requests.hpp"

namespace vlk::mcp {

// Starts the thread of one worker. Throws std::system_error, as std::thread
// does, when the system refuses a thread; a stand-in makes that happen at will.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

std::thread start_system_thread(std::function<void()> body);

class McpServer {
 public:
  McpServer(std::filesystem::path program, ChildOptions options, ThreadStarter start_thread = start_system_thread);
  ~McpServer();
  McpServer(const McpServer&) = delete;
  McpServer& operator=(const McpServer&) = delete;

  // Serves until the end of input (success) or a read error of the input or
  // a failed write of a reply on this thread (that error). Every child has
  // been stopped and every worker has ended when it returns.
  Status serve(int input_fd);

 private:
  struct RunningCall {
    ChildProcess child;
    std::uint64_t generation = 0;
  };
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  Status write_message(const nlohmann::json& message);
  // What one line comes to: the reply to write now, if any.
  std::optional<nlohmann::json> act_on(ToolRun outcome);
  // The reply to write at once, or nothing when a worker answers.
  std::optional<nlohmann::json> start_run(Run run);
  // Nothing once the worker runs; the error reply when no thread was had.
  std::optional<nlohmann::json> start_worker(const nlohmann::json& id, const std::string& key,
                                             std::uint64_t generation);
  void cancel(const nlohmann::json& request_id);
  void stop_every_child();
  void join_workers(bool finished_only);

  // The worker's body and its two visits to the table.
  void run_tool_command(const nlohmann::json& id, std::uint64_t generation);
  bool claim_pipes(const std::string& key, std::uint64_t generation, int& stdout_fd, int& stderr_fd);
  std::optional<ChildProcess> claim_call(const std::string& key, std::uint64_t generation);

  const std::filesystem::path program_;
  const ChildOptions options_;
  const std::vector<std::string> environment_;  // the children's, made once
  const ThreadStarter start_thread_;

  std::mutex running_lock_;
  std::unordered_map<std::string, RunningCall> running_;
  std::atomic<std::uint64_t> next_generation_{0};
  std::list<Worker> workers_;  // touched by the serving thread only
};

}  // namespace vlk::mcp
