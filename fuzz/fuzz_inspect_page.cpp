// Feeds arbitrary bytes to what `inspect` does after the download, both ways
// it reads an answer: as a landing page (its JSON-LD script blocks searched
// for the Dataset node) and as a Hugging Face Croissant answer (the whole
// JSON is the node). One target serves both: they part only in how the node
// is found, and a page seed is no Croissant answer nor the other way round,
// so each input costs the other path only a failed search or parse. The
// found node is then sanitised, its files read and the result rendered as
// text and as the JSON document, as the command does.
//
// Checked: the block walk always moves forward; the clean node holds valid
// UTF-8 without control characters (tab and line feed excepted) and
// cleaning it again changes nothing; every file read has a field, a
// well-formed checksum and texts without control characters; the warning
// comes exactly when no file was read; the printed text is valid UTF-8 with
// no control character but the line feed, and through a pipe each file is
// one line; the JSON document reads back to the same value; every value of
// the node and its siblings, before and after cleaning, resolves through the
// graph's index to the very node a plain search of the graph finds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "inspect/file_entry.hpp"
#include "inspect/inspect_command.hpp"
#include "inspect/inspect_output.hpp"
#include "inspect/inspect_page.hpp"
#include "inspect/jsonld.hpp"
#include "lib/json_limits.hpp"
#include "lib/json_parse.hpp"
#include "lib/unicode.hpp"
#include "output/json_print.hpp"

namespace {

using json = nlohmann::json;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool has_control(std::string_view text, bool tab_and_line_feed_allowed) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = vlk::decode_utf8(text, pos);
    if (tab_and_line_feed_allowed && (c == U'\t' || c == U'\n')) continue;
    if (vlk::is_control(c)) return true;
  }
  return false;
}

void check_clean_text(std::string_view text) {
  check(vlk::is_valid_utf8(text));
  check(!has_control(text, false));
}

// Texts and keys of the cleaned node alike keep tab and line feed.
void check_clean_node_text(std::string_view text) {
  check(vlk::is_valid_utf8(text));
  check(!has_control(text, true));
}

void check_clean_value(const json& value) {
  if (value.is_string()) {
    check_clean_node_text(value.get_ref<const std::string&>());
  } else if (value.is_array()) {
    for (const json& element : value) check_clean_value(element);
  } else if (value.is_object()) {
    for (auto member = value.begin(); member != value.end(); ++member) {
      check_clean_node_text(member.key());
      check_clean_value(member.value());
    }
  }
}

void check_block_walk(std::string_view page) {
  std::size_t position = 0;
  while (true) {
    const std::size_t before = position;
    const auto block = vlk::script_blocks_next(page, &position);
    check(position <= page.size());
    if (!block) {
      check(position == page.size());
      return;
    }
    check(position > before);
  }
}

void check_optional_text(const std::optional<std::string>& text) {
  if (text) check_clean_text(*text);
}

bool is_lower_hex(std::string_view text) {
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

void check_checksum(std::string_view checksum) {
  if (checksum.starts_with("sha256:")) {
    check(checksum.size() == 7 + 64 && is_lower_hex(checksum.substr(7)));
  } else {
    check(checksum.starts_with("md5:") && checksum.size() == 4 + 32 && is_lower_hex(checksum.substr(4)));
  }
}

void check_file(const vlk::InspectFile& file) {
  check(file.size_bytes || file.name || file.format || file.size_text || file.checksum || file.url ||
        file.includes);
  check(!(file.size_bytes && file.size_text));
  for (const auto* text : {&file.name, &file.format, &file.size_text, &file.url, &file.includes})
    check_optional_text(*text);
  if (file.checksum) check_checksum(*file.checksum);
}

// Through a pipe every field is one line and the files follow the "files"
// label one to a line, so the lines from that label on are the files.
void check_piped_lines(std::string_view text, std::size_t files) {
  std::size_t lines_of_files = 0;
  bool in_files = false;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    check(end != std::string_view::npos);  // every line ends with a line feed
    if (text.substr(start).starts_with("files ")) in_files = true;
    if (in_files) ++lines_of_files;
    start = end + 1;
  }
  check(lines_of_files == files);
}

// What is printed: valid UTF-8, no control character but the line feed.
void check_printed(std::string_view text) {
  check(vlk::is_valid_utf8(text));
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = vlk::decode_utf8(text, pos);
    check(c == U'\n' || !vlk::is_control(c));
  }
}

void check_rendered(const vlk::DatasetNode& dataset, const vlk::FileList& list) {
  const std::string piped = vlk::inspect_text(dataset, list.files, false, std::nullopt, vlk::ColorChoice::Never);
  check_printed(piped);
  check_piped_lines(piped, list.files.size());
  for (const std::optional<std::uint64_t> columns :
       {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(0), std::optional<std::uint64_t>(30),
        std::optional<std::uint64_t>(120)})
    check_printed(vlk::inspect_text(dataset, list.files, true, columns, vlk::ColorChoice::Never));
  (void)vlk::inspect_text(dataset, list.files, true, 80, vlk::ColorChoice::Always);

  const json document = vlk::inspect_document("https://example.org/page", dataset, list.files);
  const std::string compact = vlk::render_json_document(document, false);
  (void)vlk::render_json_document(document, true);
  check(vlk::is_valid_utf8(compact));
  // The document nests one level below the node, so a node at the depth
  // limit makes a document our own reader refuses; anything else reads back.
  const auto again = vlk::parse_json(compact);
  check(again ? *again == document : again.error().starts_with(vlk::too_deep_refusal()));
}

// The slow way to follow a reference, which the graph's index must agree
// with: the first sibling object with more than its "@id", and that "@id"
// the reference's text. A duplicate further on is never the answer.
const json* first_sibling_with_id(const vlk::JsonldGraph& graph, const std::string& id) {
  for (const json& sibling : graph.nodes()) {
    if (!sibling.is_object() || sibling.size() < 2) continue;
    const auto own = sibling.find("@id");
    if (own != sibling.end() && own->is_string() && own->get_ref<const std::string&>() == id) return &sibling;
  }
  return nullptr;
}

// Only a lone {"@id": text} is a reference; anything else, and a reference
// that names no sibling, stands for itself.
const json& plain_resolution(const vlk::JsonldGraph& graph, const json& value) {
  if (!value.is_object() || value.size() != 1) return value;
  const auto id = value.find("@id");
  if (id == value.end() || !id->is_string()) return value;
  const json* found = first_sibling_with_id(graph, id->get_ref<const std::string&>());
  return found == nullptr ? value : *found;
}

// Compared by address, so that an index answering an equal-looking duplicate
// or a copy is caught as surely as one answering nothing.
void check_resolutions(const vlk::JsonldGraph& graph, const json& value) {
  check(&vlk::resolve_id_ref(graph, value) == &plain_resolution(graph, value));
  if (value.is_structured())
    for (const json& element : value) check_resolutions(graph, element);
}

void check_graph_index(const vlk::DatasetNode& dataset) {
  check_resolutions(dataset.graph, dataset.node);
  for (const json& sibling : dataset.graph.nodes()) {
    check_resolutions(dataset.graph, sibling);
    // Each sibling's own text, even where no reference names it.
    if (const auto id = sibling.find("@id"); id != sibling.end() && id->is_string()) {
      const std::string& text = id->get_ref<const std::string&>();
      check(dataset.graph.find_id(text) == first_sibling_with_id(dataset.graph, text));
    }
  }
}

// Everything run_inspect does with a found node, short of writing it out.
void check_after_download(const vlk::DatasetNode& found) {
  check_graph_index(found);
  const vlk::DatasetNode dataset = vlk::sanitize_dataset_node(found);
  check(dataset.graph.nodes().size() == found.graph.nodes().size());
  check_clean_value(dataset.node);
  for (const json& sibling : dataset.graph.nodes()) check_clean_value(sibling);
  check(vlk::sanitize_value(dataset.node) == dataset.node);
  // Cleaning may make two "@id" texts one; the index made afresh must know.
  check_graph_index(dataset);

  const vlk::FileList list = vlk::read_file_list(dataset);
  check(list.files.size() <= list.candidates);
  for (const vlk::InspectFile& file : list.files) check_file(file);
  check(vlk::unreadable_files_warning(list).has_value() == list.files.empty());
  check_rendered(dataset, list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_block_walk(text);
  if (const auto found = vlk::page_dataset_node(text)) {
    check(vlk::is_dataset_type(found->node.value("@type", json())));
    check_after_download(*found);
  }
  if (auto answer = vlk::parse_json(text)) check_after_download(vlk::DatasetNode{{}, std::move(*answer)});
  return 0;
}
