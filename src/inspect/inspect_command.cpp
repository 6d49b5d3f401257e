/*
 * Runs inspect end to end. It sets the offline flag, shows progress while read_dataset_node
 * fetches, sanitises the node, reads its file list and prints it. read_file_list counts every
 * candidate, parsed or not, so unreadable_files_warning can tell a page with no file entries from
 * one whose entries all failed.
 */
#include "inspect/inspect_command.hpp"

#include <fmt/format.h>

#include "inspect/inspect_output.hpp"
#include "inspect/inspect_page.hpp"
#include "net/agent.hpp"
#include "output/progress.hpp"
#include "output/status.hpp"

namespace vlk {
namespace {

// The spinner in the live status mode, else the same words as a stage line.
ProgressBar announce_reading(const std::string& url) {
  std::string message = fmt::format("reading {}", url);
  // Outside live mode a default ProgressBar comes back, so the caller makes the same
  // finish_and_clear call in both modes.
  if (process_settings().status_mode == StatusMode::Live) return new_spinner(std::move(message));
  status_stage(std::move(message));
  return ProgressBar();
}

}  // namespace

FileList read_file_list(const DatasetNode& dataset) {
  FileList list;
  for (const nlohmann::json* node : distribution_nodes(dataset)) {
    ++list.candidates;
    if (auto file = parse_file_entry(dataset.graph, *node)) list.files.push_back(std::move(*file));
  }
  return list;
}

std::optional<std::string> unreadable_files_warning(const FileList& list) {
  if (!list.files.empty()) return std::nullopt;
  if (list.candidates == 0) return "the page's metadata lists no files";
  if (list.candidates == 1) return "the page lists 1 file velkaris could not read";
  // Example: three candidates and no files give "the page lists 3 files velkaris could not read".
  return fmt::format("the page lists {} files velkaris could not read", list.candidates);
}

Status run_inspect(const std::string& url, bool offline, const RunSettings& settings) {
  // Every request obeys the flag, so nothing reaches the network.
  if (offline) OFFLINE.store(true);
  const Agent agent = build_agent();
  const ProgressBar spinner = announce_reading(url);
  auto found = read_dataset_node(agent, url);
  spinner.finish_and_clear();
  if (!found) return std::unexpected(found.error().to_error());

  // The node is sanitised before the file list is read, so the file texts come from the cleaned
  // node.
  const DatasetNode dataset = sanitize_dataset_node(std::move(*found));
  const FileList list = read_file_list(dataset);
  if (auto warning = unreadable_files_warning(list)) warn(std::move(*warning));
  return print_inspect(settings.json, settings.color, url, dataset, list.files);
}

}  // namespace vlk
