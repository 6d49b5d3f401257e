/*
 * Builds the environment table by writing rows into one sorted map in a fixed order: rows from the
 * whole command tree, then one per key slot, then the fixed rows, then the cache budget row. A
 * later write to the same name replaces an earlier one. The JSON and text forms both read that
 * map, while the exit-code forms follow EXIT_CODES in its own order.
 */
#include "help/topics.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cache/eviction.hpp"
#include "cli/surface.hpp"
#include "lib/credentials.hpp"
#include "output/terminal.hpp"

namespace vlk {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> FIXED_ROWS{{
    {"KAGGLE_CONFIG_DIR", "where the Kaggle CLI keeps its token"},
    {"NO_COLOR", "any non-empty value turns color off"},
    {"CLICOLOR_FORCE", "1 keeps color on, even through a pipe"},
    {"ALL_PROXY", "proxy for every request; else HTTPS_PROXY, then HTTP_PROXY"},
    {"NO_PROXY", "hosts that skip the proxy"},
    {"SSL_CERT_FILE", "Linux: PEM file of root certificates trusted instead of the system's"},
    {"SSL_CERT_DIR", "Linux: directories of root certificates trusted instead of the system's"},
    {"XDG_CONFIG_HOME", "parent of the config directory (credentials.toml)"},
    {"XDG_CACHE_HOME", "parent of the cache directory"},
    {"XDG_STATE_HOME", "parent of the state directory"},
    {"COLUMNS", "line width for results; for help only off a terminal"},
}};

void add_definition_rows(const CommandSpec& command, std::map<std::string, std::string>& table) {
  // Only an argument with both a long name and a variable gets a row. A variable declared in
  // several commands keeps the text of the last one visited, and subcommands are visited after
  // their parent.
  for (const ArgSpec& arg : command.args)
    if (!arg.long_name.empty() && !arg.env.empty())
      table[std::string(arg.env)] = fmt::format("--{}: {}", arg.long_name, arg.help.view());
  for (const CommandSpec& sub : command.commands()) add_definition_rows(sub, table);
}

}  // namespace

std::map<std::string, std::string> environment_table() {
  std::map<std::string, std::string> table;
  add_definition_rows(cli_command(), table);
  for (KeySlot slot : ALL_KEY_SLOTS)
    table[std::string(key_env_name(slot))] = fmt::format("API key, get one at {}", KEY_SIGNUP_PAGES[slot_index(slot)]);
  for (const auto& [name, meaning] : FIXED_ROWS) table[std::string(name)] = std::string(meaning);
  table[std::string(CACHE_MAX_VAR)] =
      fmt::format("cache size budget in whole megabytes, {} to {}; {} by default", CACHE_MAX_MB_MIN, CACHE_MAX_MB_MAX,
                  DEFAULT_CACHE_BUDGET_BYTES / BYTES_PER_MB);
  return table;
}

nlohmann::json environment_json() {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& [name, meaning] : environment_table()) rows.push_back({{"meaning", meaning}, {"name", name}});
  return rows;
}

nlohmann::json exit_codes_json() {
  nlohmann::json rows = nlohmann::json::array();
  for (const ExitCode& row : EXIT_CODES) rows.push_back({{"code", row.code}, {"meaning", row.meaning()}});
  return rows;
}

std::string exit_codes_text() {
  std::string out;
  // {:<3} pads each code to three columns, so the meanings line up for codes of up to three
  // digits.
  for (const ExitCode& row : EXIT_CODES) out += fmt::format("  {:<3}  {}\n", row.code, row.meaning());
  return out;
}

std::string environment_text(std::optional<std::uint64_t> terminal_width) {
  const auto table = environment_table();
  std::size_t name_width = 0;
  for (const auto& [name, meaning] : table) name_width = std::max(name_width, name.size());
  std::optional<std::uint64_t> meaning_width;
  if (terminal_width) {
    // Four columns go to the two-space indent and the two spaces after the padded name.
    const std::uint64_t used = name_width + 4;
    std::uint64_t width = *terminal_width > used ? *terminal_width - used : 0;
    // Any meaning column below 21 is raised to 20. For example, with names up to 30 wide (34
    // used), 60 columns leave 26, kept as is, while 40 columns leave 6, raised to 20.
    meaning_width = width < 21 ? 20 : width;
  }
  std::string out;
  for (const auto& [name, meaning] : table) {
    const auto lines = wrap_text(meaning, meaning_width);
    out += fmt::format("  {:<{}}  {}\n", name, name_width, lines.front());
    // Each continuation line is indented by name_width + 4, so it sits under the first line of the
    // meaning.
    for (std::size_t i = 1; i < lines.size(); ++i) out += fmt::format("{:{}}{}\n", "", name_width + 4, lines[i]);
  }
  return out;
}

}  // namespace vlk
