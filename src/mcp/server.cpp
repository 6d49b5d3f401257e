/*
 * Serves MCP on the calling thread: each line becomes a ToolRun, answered at once or turned into a
 * child process entered in running_ under its request key and a fresh generation, with a worker
 * thread that relays the child's output and answers. Workers meet the serving thread only through
 * running_ and its lock, first claiming the pipes, later the call itself; whichever of worker,
 * cancel or shutdown removes an entry stops or reaps its child. Finished workers are joined after
 * each line, the rest at the end.
 */
#include "mcp/server.hpp"

#include <fmt/format.h>

#include <system_error>

#include "mcp/child_output.hpp"
#include "mcp/jsonrpc.hpp"
#include "mcp/line_reader.hpp"
#include "mcp/tool_error.hpp"
#include "mcp/tool_result.hpp"
#include "output/status.hpp"
#include "output/stream.hpp"
#include "output/terminal.hpp"

namespace vlk::mcp {
namespace {

using json = nlohmann::json;

// The reply text when relaying the child's output gave out without a read
// error (an exception, such as memory running short). The relay runs inside
// the worker, reading stdout and stderr together; the text stays the one
// clients know for a failed relay.
constexpr std::string_view READING_FAILED = "the thread relaying its stderr panicked";

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

std::thread start_system_thread(std::function<void()> body) { return std::thread(std::move(body)); }

McpServer::McpServer(std::filesystem::path program, ChildOptions options, ThreadStarter start_thread)
    : program_(std::move(program)),
      options_(std::move(options)),
      environment_(child_environment(options_)),
      start_thread_(std::move(start_thread)) {}

McpServer::~McpServer() {
  stop_every_child();
  join_workers(false);
}

Status McpServer::write_message(const json& message) {
  return write_bytes(StdStream::Stdout, message_line(message));
}

std::optional<json> McpServer::act_on(ToolRun outcome) {
  return std::visit(Overloaded{
                        [](Reply& reply) -> std::optional<json> { return std::move(reply.message); },
                        [&](Run& run) { return start_run(std::move(run)); },
                        [&](Cancel& cancelled) -> std::optional<json> {
                          cancel(cancelled.request_id);
                          return std::nullopt;
                        },
                        [](Ignore&) -> std::optional<json> { return std::nullopt; },
                    },
                    outcome);
}

Status McpServer::serve(int input_fd) {
  LineReader reader(input_fd);
  Status outcome;
  // Only a failed read or a failed write on this thread ends the loop; a worker's failed write is
  // just warned about.
  while (outcome) {
    auto line = reader.next();
    if (!line) {
      outcome = std::unexpected(line.error());
      break;
    }
    if (!*line) break;
    const std::optional<json> reply = act_on(sort_line(**line));
    if (reply) outcome = write_message(*reply);
    // Joining finished workers after every line keeps workers_ from growing, without blocking on a
    // running call.
    join_workers(true);
  }
  stop_every_child();
  join_workers(false);
  return outcome;
}

std::optional<json> McpServer::start_run(Run run) {
  const std::string key = request_key(run.id);
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(running_lock_);
    // A duplicate id is refused while its first call runs, since cancel and the worker find calls
    // by this key alone.
    if (running_.contains(key))
      return jsonrpc_error(run.id, INVALID_REQUEST, "a request with this id is still running");
    // A full table gives a normal result carrying the busy tool error, not a protocol error.
    if (running_.size() >= MAX_RUNNING_CALLS) return jsonrpc_result(run.id, tool_error_result(tool_error::busy()));
    auto child = start_child(program_, child_arguments(options_, run.argv), environment_);
    if (!child)
      return jsonrpc_error(run.id, INTERNAL_ERROR,
                           fmt::format("cannot start {}: {}", program_name(), child.error().message()));
    // The generation tells this run apart from a later call reusing its id, so a late worker never
    // claims the newer entry.
    generation = next_generation_.fetch_add(1, std::memory_order_relaxed);
    running_.emplace(key, RunningCall{*child, generation});
  }
  return start_worker(run.id, key, generation);
}

std::optional<json> McpServer::start_worker(const json& id, const std::string& key, std::uint64_t generation) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    // id is copied into the body because the Run it refers to ends with start_run; done lets
    // join_workers spot a finished worker without blocking.
    std::thread thread = start_thread_([this, id, generation, done] {
      run_tool_command(id, generation);
      done->store(true);
    });
    workers_.push_back(Worker{std::move(thread), std::move(done)});
    return std::nullopt;
  } catch (const std::system_error& refused) {
    // No thread for this call: its child is stopped as if cancelled, but the
    // client still waits for an answer, and serving goes on.
    if (auto call = claim_call(key, generation)) stop_child(*call);
    return jsonrpc_error(id, INTERNAL_ERROR,
                         fmt::format("no worker could be started for this call: {}", refused.code().message()));
  }
}

// An unknown or finished id is dropped without a reply; the child is stopped after the lock is
// released.
void McpServer::cancel(const json& request_id) {
  std::optional<RunningCall> taken;
  {
    std::lock_guard lock(running_lock_);
    auto found = running_.find(request_key(request_id));
    if (found == running_.end()) return;
    taken = std::move(found->second);
    running_.erase(found);
  }
  stop_child(taken->child);
}

// Swapping the table out empties running_, so every worker's later claim fails and none answers a
// stopped call.
void McpServer::stop_every_child() {
  std::unordered_map<std::string, RunningCall> taken;
  {
    std::lock_guard lock(running_lock_);
    taken.swap(running_);
  }
  for (auto& [key, call] : taken) stop_child(call.child);
}

void McpServer::join_workers(bool finished_only) {
  for (auto worker = workers_.begin(); worker != workers_.end();) {
    if (finished_only && !worker->done->load()) {
      ++worker;
      continue;
    }
    worker->thread.join();
    worker = workers_.erase(worker);
  }
}

// Takes the descriptors out, leaving -1 in the entry, so from here only the worker holds them; a
// missing entry or another generation means the call was taken before the worker began.
bool McpServer::claim_pipes(const std::string& key, std::uint64_t generation, int& stdout_fd, int& stderr_fd) {
  std::lock_guard lock(running_lock_);
  auto found = running_.find(key);
  if (found == running_.end() || found->second.generation != generation) return false;
  stdout_fd = std::exchange(found->second.child.stdout_fd, -1);
  stderr_fd = std::exchange(found->second.child.stderr_fd, -1);
  return true;
}

std::optional<ChildProcess> McpServer::claim_call(const std::string& key, std::uint64_t generation) {
  std::lock_guard lock(running_lock_);
  auto found = running_.find(key);
  if (found == running_.end() || found->second.generation != generation) return std::nullopt;
  ChildProcess child = found->second.child;
  running_.erase(found);
  return child;
}

void McpServer::run_tool_command(const json& id, std::uint64_t generation) {
  const std::string key = request_key(id);
  int stdout_fd = -1;
  int stderr_fd = -1;
  // A failed claim means cancel or shutdown already took the call and stopped its child, so no
  // reply is due.
  if (!claim_pipes(key, generation, stdout_fd, stderr_fd)) return;

  ChildReport report;
  try {
    StderrRelay relay;
    auto output = collect_child_output(stdout_fd, stderr_fd, relay);
    if (output) {
      report.stdout_bytes = std::move(*output);
      report.failure = relay.failure();
      report.tail = relay.tail();
    } else {
      report.read_error = output.error();
    }
  } catch (...) {
    close_fd(stdout_fd);
    close_fd(stderr_fd);
    report = ChildReport{};
    report.read_error = std::string(READING_FAILED);
  }

  auto child = claim_call(key, generation);
  if (!child) return;  // cancelled, or serving ended: whoever took it stopped the child
  report.wait_status = wait_for_child(child->pid);
  // A failed write is only warned about here, so one lost answer does not end serving.
  try {
    if (auto written = write_message(reply_for_child(id, report)); !written)
      warn(fmt::format("cannot answer request {}: {}", key, written.error().message()));
  } catch (...) {
    warn(fmt::format("cannot answer request {}: the reply could not be built", key));
  }
}

}  // namespace vlk::mcp
