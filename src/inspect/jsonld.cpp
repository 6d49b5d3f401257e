/*
 * Finds JSON-LD script blocks in raw page text and parses them. It locates the first Dataset node
 * and the @graph array it sits in, then blanks control characters in every text and key. It also
 * reads members as display text, following lone {"@id": ...} references through an index of the
 * node's siblings. The usual order of calls is script_blocks_next, then find_dataset_node, then
 * sanitize_dataset_node before any reading. find_dataset_node works through pointers into its own
 * parameter, so it moves data out of that value instead of copying it.
 */
#include "inspect/jsonld.hpp"

#include <utility>

#include <fmt/format.h>

#include "lib/json_parse.hpp"
#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"

namespace vlk {
namespace {

using json = nlohmann::json;

constexpr std::string_view JSONLD_MARKER = "application/ld+json";
constexpr std::string_view SCRIPT_END = "</script>";

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Tab and line feed stay: they are part of how descriptions are written.
bool blanked_in_text(char32_t c) { return is_control(c) && c != U'\t' && c != U'\n'; }

// decode_utf8 advances `pos` past each character, and the scan stops at the first control
// character. Tab and line feed count here too, so such a key switches the whole object to
// rewritten keys, which keep them as they are.
bool key_needs_rewrite(std::string_view key) {
  std::size_t pos = 0;
  while (pos < key.size())
    if (is_control(decode_utf8(key, pos))) return true;
  return false;
}

std::string sanitize_json_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = decode_utf8(text, pos);
    append_utf8(out, blanked_in_text(c) ? U' ' : c);
  }
  return out;
}

// The first pass decides, for the object as a whole, whether keys are rewritten; with no control
// character in any key, every key is copied as it stands. Values are always sanitized, recursing
// through sanitize_value.
json sanitize_object(const json& object) {
  bool rewrite_keys = false;
  for (auto member = object.begin(); member != object.end(); ++member)
    rewrite_keys = rewrite_keys || key_needs_rewrite(member.key());
  json out = json::object();
  // Members come in key order, so when two keys become one the value of the
  // key that sorted later is the one left.
  for (auto member = object.begin(); member != object.end(); ++member)
    out[rewrite_keys ? sanitize_json_text(member.key()) : member.key()] = sanitize_value(member.value());
  return out;
}

// Where the first Dataset node lies, and the @graph array whose members are
// its siblings (nullptr outside one). The node is always inside that array.
struct DatasetPlace {
  json* node;
  json* graph;
};

// Depth-first: arrays are searched element by element, and an object is tested on its own @type
// before the search descends, only through "@graph". The returned pointers point into `value`, so
// `value` must not be changed or moved before they are used.
std::optional<DatasetPlace> find_dataset_place(json& value) {
  if (value.is_array()) {
    for (json& element : value)
      if (auto found = find_dataset_place(element)) return found;
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  if (const auto type = value.find("@type"); type != value.end() && is_dataset_type(*type))
    return DatasetPlace{&value, nullptr};
  const auto graph = value.find("@graph");
  if (graph == value.end()) return std::nullopt;
  auto found = find_dataset_place(*graph);
  // The deepest enclosing @graph wins, because a level sets `graph` only while it is still null.
  // Example: {"@graph":[{"@graph":[D]}]} points at the inner array. A @graph that is itself a
  // Dataset object leaves `graph` null, because it is no array.
  if (found && found->graph == nullptr && graph->is_array()) found->graph = &*graph;
  return found;
}

}  // namespace

// Skips non-objects and bare references such as {"@id":"x"}, which have one member or fewer.
// try_emplace keeps the first index when an id repeats. The map holds positions, so nodes_ must
// keep its order while the index is in use.
JsonldGraph::JsonldGraph(std::vector<json> nodes) : nodes_(std::move(nodes)) {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const json& candidate = nodes_[i];
    if (!candidate.is_object() || candidate.size() <= 1) continue;
    const auto id = candidate.find("@id");
    if (id != candidate.end() && id->is_string()) first_by_id_.try_emplace(id->get<std::string>(), i);
  }
}

const json* JsonldGraph::find_id(const std::string& id) const {
  const auto found = first_by_id_.find(id);
  return found == first_by_id_.end() ? nullptr : &nodes_[found->second];
}

// The index is cleared along with the nodes, so it is never left holding positions in an emptied
// vector.
std::vector<json> JsonldGraph::take_nodes() && {
  first_by_id_ = {};
  return std::exchange(nodes_, {});
}

// `*position` moves past "</script>" before the block is parsed, so a block that fails to parse is
// never read again.
std::optional<json> script_blocks_next(std::string_view page, std::size_t* position) {
  while (*position < page.size()) {
    const std::size_t marker = page.find(JSONLD_MARKER, *position);
    if (marker == std::string_view::npos) break;
    // Further markers before this one's ">" belong to tags that never closed
    // and lead to the same ">", so it is sought once, not again from each of
    // them (a page of markers would cost time growing with its square). Once
    // inside the block, the marker is only text: a catalogue names the media
    // type of its own JSON-LD downloads there.
    const std::size_t open = page.find('>', marker + JSONLD_MARKER.size());
    if (open == std::string_view::npos) break;
    const std::size_t close = page.find(SCRIPT_END, open + 1);
    if (close == std::string_view::npos) break;
    *position = close + SCRIPT_END.size();
    // A block that does not parse leaves the loop running from just after its end.
    if (auto parsed = parse_json(page.substr(open + 1, close - open - 1))) return std::move(*parsed);
  }
  *position = page.size();
  return std::nullopt;
}

bool is_dataset_type(const json& type) {
  if (type.is_array()) {
    for (const json& element : type)
      if (is_dataset_type(element)) return true;
    return false;
  }
  if (!type.is_string()) return false;
  const auto& text = type.get_ref<const std::string&>();
  return text == "Dataset" || ends_with(text, ":Dataset") || ends_with(text, "schema.org/Dataset");
}

std::optional<DatasetNode> find_dataset_node(json value) {
  const auto place = find_dataset_place(value);
  if (!place) return std::nullopt;
  // With no enclosing @graph array, the node is moved out whole and the graph stays empty.
  if (place->graph == nullptr) return DatasetNode{{}, std::move(*place->node)};
  // The node stays among its siblings too, where a reference may reach it.
  json node = *place->node;
  // get_ref to array_t is reached only when `graph` is set, and that happens only for an array,
  // checked before the pointer is stored.
  return DatasetNode{JsonldGraph(std::move(place->graph->get_ref<json::array_t&>())), std::move(node)};
}

json sanitize_value(const json& value) {
  if (value.is_string()) return sanitize_json_text(value.get_ref<const std::string&>());
  if (value.is_array()) {
    json out = json::array();
    for (const json& element : value) out.push_back(sanitize_value(element));
    return out;
  }
  if (value.is_object()) return sanitize_object(value);
  return value;
}

// Each sibling is cleaned in place, and the graph is rebuilt afterwards so that its index is keyed
// by the cleaned "@id" texts, which may differ from the originals.
DatasetNode sanitize_dataset_node(DatasetNode found) {
  std::vector<json> siblings = std::move(found.graph).take_nodes();
  for (json& sibling : siblings) sibling = sanitize_value(sibling);
  json node = sanitize_value(found.node);
  return DatasetNode{JsonldGraph(std::move(siblings)), std::move(node)};
}

const json* jsonld_field(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  if (const auto found = object.find(key); found != object.end()) return &*found;
  // A compacted "schema:" prefix is tried only when the bare key is missing, so "name" wins over
  // "schema:name" when both exist.
  if (const auto found = object.find(fmt::format("schema:{}", key)); found != object.end()) return &*found;
  return nullptr;
}

const json& resolve_id_ref(const JsonldGraph& graph, const json& node) {
  // Only an object whose one member is "@id" is treated as a reference; an object with more
  // members is already a full node and is returned as is.
  if (!node.is_object() || node.size() != 1) return node;
  const auto id = node.find("@id");
  if (id == node.end() || !id->is_string()) return node;
  const json* found = graph.find_id(id->get_ref<const std::string&>());
  return found == nullptr ? node : *found;
}

// Each array element is resolved and read on its own, and elements that read as absent are
// skipped. Example: ["a", {"@id":"x"}], where x's node has name "B", gives "a, B". Objects try
// name, value, @id and url in that order, each read through json_str. Booleans and null read as
// absent.
std::optional<std::string> jsonld_text(const JsonldGraph& graph, const json& value) {
  const json& resolved = resolve_id_ref(graph, value);
  std::optional<std::string> text;
  if (resolved.is_number()) {
    text = json_number_text(resolved);
  } else if (resolved.is_string()) {
    text = clean_text(resolved.get_ref<const std::string&>());
  } else if (resolved.is_array()) {
    std::string joined;
    for (const json& element : resolved) {
      auto part = jsonld_text(graph, element);
      if (!part) continue;
      if (!joined.empty()) joined += ", ";
      joined += *part;
    }
    text = std::move(joined);
  } else if (resolved.is_object()) {
    text = jsonld_member_str(resolved, "name");
    if (!text) text = jsonld_member_str(resolved, "value");
    if (!text) text = json_str(resolved, "/@id");
    if (!text) text = jsonld_member_str(resolved, "url");
  }
  // An empty result, such as an array whose elements all read as absent, becomes absent instead of
  // "".
  if (text && text->empty()) return std::nullopt;
  return text;
}

std::optional<std::string> jsonld_member_text(const JsonldGraph& graph, const json& object,
                                              std::string_view key) {
  const json* member = jsonld_field(object, key);
  return member ? jsonld_text(graph, *member) : std::nullopt;
}

std::optional<std::string> jsonld_member_str(const json& object, std::string_view key) {
  const json* member = jsonld_field(object, key);
  return member ? json_str(*member, "") : std::nullopt;
}

}  // namespace vlk
