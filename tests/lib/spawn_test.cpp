// Starting children: the environment copy with overrides, the program's
// own path, descriptors handed to the child, and the system's error text
// for a program that cannot start.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "lib/spawn.hpp"
#include "support/output_capture.hpp"

namespace vlk {
namespace {

// A variable already set is replaced and a missing one is added, each exactly once. VLK_SPAWN_AB
// shows that a name which merely begins with another name is left alone.
TEST(EnvironmentWith, ReplacesOrAddsEachNamedVariableOnce) {
  output_testing::EnvScope env;
  env.set("VLK_SPAWN_A", "old").set("VLK_SPAWN_AB", "kept").set("VLK_SPAWN_C", std::nullopt);
  const auto entries = environment_with({{"VLK_SPAWN_A", "new"}, {"VLK_SPAWN_C", "added"}});
  auto count = [&](std::string_view entry) { return std::count(entries.begin(), entries.end(), entry); };
  EXPECT_EQ(count("VLK_SPAWN_A=new"), 1);
  EXPECT_EQ(count("VLK_SPAWN_A=old"), 0);
  EXPECT_EQ(count("VLK_SPAWN_AB=kept"), 1);
  EXPECT_EQ(count("VLK_SPAWN_C=added"), 1);
}

TEST(CurrentExecutable, IsThisTestProgram) {
  auto exe = current_executable();
  ASSERT_TRUE(exe.has_value()) << exe.error().message();
  // The path must be absolute and name this test binary.
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_EQ(exe->filename(), "test_lib");
}

TEST(SpawnChild, OutputOnTheGivenDescriptorAndTheArgumentsAsGiven) {
  auto pipe = cloexec_pipe();
  ASSERT_TRUE(pipe.has_value());
  // echo gets its arguments as separate words without a shell, so "$HOME;" stays literal and "a b"
  // stays one argument. The child writes to the pipe's write end.
  SpawnPlan plan{"/bin/echo", {"-n", "a b", "$HOME;"}, {}, pipe->second, -1, false};
  auto pid = spawn_child(plan);
  ::close(pipe->second);
  ASSERT_TRUE(pid.has_value()) << pid.error().message();
  std::string out;
  char buffer[256];
  // Reading to end of file only ends because the parent closed its copy of the write end first;
  // otherwise read would block for ever.
  for (ssize_t got; (got = ::read(pipe->first, buffer, sizeof buffer)) > 0;) out.append(buffer, got);
  ::close(pipe->first);
  int status = 0;
  ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "a b $HOME;");
}

TEST(SpawnChild, MissingProgramGivesTheSystemsText) {
  // A program that cannot start is reported to the caller as an error carrying the system's text,
  // not as a child that exits with a failure status.
  auto pid = spawn_child(SpawnPlan{"/nonexistent/velkaris", {}, {}, -1, -1, false});
  ASSERT_FALSE(pid.has_value());
  EXPECT_EQ(pid.error().message(), "No such file or directory");
}

}  // namespace
}  // namespace vlk
