// The handler table against the surface table: every command a user can name
// runs something, and no handler names a command the table lacks.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/command_handlers.hpp"
#include "cli/surface.hpp"

namespace vlk {
namespace {

// The paths of the commands that run, that is those without subcommands.
void collect_runnable(const CommandSpec& command, const std::string& prefix, std::set<std::string>& out) {
  for (const CommandSpec& sub : command.commands()) {
    const std::string path = prefix.empty() ? std::string(sub.name) : prefix + " " + std::string(sub.name);
    if (sub.commands().empty()) {
      out.insert(path);
    } else {
      collect_runnable(sub, path, out);
    }
  }
}

TEST(CommandHandlers, EveryRunnableCommandHasExactlyOneHandler) {
  std::set<std::string> runnable;
  collect_runnable(cli_command(), "", runnable);
  std::multiset<std::string> handled;
  for (const CommandHandler& handler : command_handlers()) {
    EXPECT_NE(handler.run, nullptr) << handler.path;
    handled.insert(std::string(handler.path));
  }
  EXPECT_EQ(std::set<std::string>(handled.begin(), handled.end()), runnable);
  EXPECT_EQ(handled.size(), runnable.size()) << "a command has two handlers";
}

}  // namespace
}  // namespace vlk
