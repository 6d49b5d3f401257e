// The `inspect` command: reads one dataset landing page (or, for a Hugging
// Face dataset, its Croissant description) without downloading any data
// file, shows a spinner while it waits, cleans the Dataset node it found,
// reads the files it lists, warns when none could be read, and prints the
// result. Every failure is an InspectError chain naming the URL as typed;
// the spinner is gone before anything is returned or printed.
#pragma once

#include <string>
#include <vector>

#include "inspect/file_entry.hpp"
#include "inspect/jsonld.hpp"
#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

// The files of a sanitised node in their order, and how many candidate
// nodes there were.
struct FileList {
  std::vector<InspectFile> files;
  std::size_t candidates = 0;
};
FileList read_file_list(const DatasetNode& dataset);

// The warning for a node whose files could not be read; nothing when some
// were read.
std::optional<std::string> unreadable_files_warning(const FileList& list);

// --offline sets OFFLINE, so the command fails with Offline and sends nothing.
Status run_inspect(const std::string& url, bool offline, const RunSettings& settings);

}  // namespace vlk
