// The rows of the surface table against the records they fill: a row that
// names no field, or a field of another command's record, would leave a value
// silently unread.
#include <gtest/gtest.h>

#include <string>

#include "cli/surface.hpp"

namespace vlk {
namespace {

void expect_bound_to_one_record(const CommandSpec& command, const std::string& path) {
  const void* record = command.args.empty() ? nullptr : command.args.front().field.record;
  for (const ArgSpec& arg : command.args) {
    EXPECT_NE(arg.field.record, nullptr) << path << " " << arg.id << " names no field";
    EXPECT_NE(arg.field.store, nullptr) << path << " " << arg.id;
    EXPECT_EQ(arg.field.record, record) << path << " " << arg.id << " fills another command's record";
  }
  for (const CommandSpec& sub : command.commands()) expect_bound_to_one_record(sub, path + " " + std::string(sub.name));
}

TEST(RecordFill, EveryArgumentFillsAFieldOfItsCommandsRecord) {
  expect_bound_to_one_record(cli_command(), std::string(cli_command().name));
}

}  // namespace
}  // namespace vlk
