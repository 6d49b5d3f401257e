/*
 * Answers `help [TOPIC]` by testing the topic in a fixed order. No topic gives the whole surface,
 * or the root's long help. Next come the two fixed topics, and any other topic is treated as a
 * command name. run_help picks the JSON or the text form. A name that matches no command gives a
 * null command in JSON, and in text an empty string that prints nothing and still succeeds.
 */
#include "help/help_command.hpp"

#include "cli/help_text.hpp"
#include "cli/surface.hpp"
#include "help/describe.hpp"
#include "help/topics.hpp"
#include "output/color.hpp"
#include "output/json_print.hpp"
#include "output/terminal.hpp"

namespace vlk {

nlohmann::json help_document(const std::optional<std::string>& topic) {
  if (!topic) return surface_document();
  if (*topic == "environment") return {{"schema", "velkaris-environment/1"}, {"variables", environment_json()}};
  if (*topic == "exit-codes") return {{"exit_codes", exit_codes_json()}, {"schema", "velkaris-exit-codes/1"}};
  auto described = describe_command_named(*topic);
  // The schema stays "velkaris-command/1" even when the command is null.
  return {{"command", described ? std::move(*described) : nlohmann::json(nullptr)}, {"schema", "velkaris-command/1"}};
}

std::string help_text(const std::optional<std::string>& topic, std::string_view program_name,
                      std::optional<std::uint64_t> terminal_width) {
  const CommandSpec& root = cli_command();
  if (!topic) {
    const CommandSpec* path[] = {&root};
    return render_help(path, program_name, HelpForm::Long);
  }
  if (*topic == "exit-codes") return exit_codes_text();
  if (*topic == "environment") return environment_text(terminal_width);
  const auto path = command_path(root, *topic);
  // An empty string marks an unknown topic; run_help then writes nothing.
  if (path.empty()) return "";
  return render_help(path, program_name, HelpForm::Long);
}

Status run_help(const std::optional<std::string>& topic, bool json, ColorChoice color) {
  if (json) return print_json(color, help_document(topic));
  const std::string text = help_text(topic, program_name(), terminal_width());
  if (text.empty()) return {};
  return color_writer(StdStream::Stdout, color).write(text);
}

}  // namespace vlk
