// Reading a landing page's JSON-LD as data: the script blocks in page order,
// the first schema.org Dataset node with the @graph it sits in, control
// characters taken out of every text and key, and the readers that follow
// {"@id": ...} references through that graph. Pure functions over parsed
// values; nothing here fails, an unusable block or value reads as absent.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace vlk {

// The siblings of a Dataset node in its @graph, in order, indexed by their
// "@id" texts when made, so that following a reference costs one look-up and
// a page of many references to a long graph no more than reading it.
class JsonldGraph {
 public:
  JsonldGraph() = default;
  explicit JsonldGraph(std::vector<nlohmann::json> nodes);

  const std::vector<nlohmann::json>& nodes() const { return nodes_; }
  // The nodes handed over whole, leaving the graph empty.
  std::vector<nlohmann::json> take_nodes() &&;
  // The first sibling object with more members than its "@id" whose "@id"
  // is this text; nullptr when there is none.
  const nlohmann::json* find_id(const std::string& id) const;

 private:
  std::vector<nlohmann::json> nodes_;
  std::unordered_map<std::string, std::size_t> first_by_id_;
};

struct DatasetNode {
  JsonldGraph graph;  // siblings for @id references; empty outside @graph
  nlohmann::json node;
};

// The next JSON-LD block at or after byte `*position`, parsed: the text
// between the ">" after an "application/ld+json" and the next "</script>",
// with `*position` moved past that end. A marker met again before the ">"
// drops the first; blocks without an end or that do not parse are skipped.
// Nothing once the page has no further block.
std::optional<nlohmann::json> script_blocks_next(std::string_view page, std::size_t* position);

// "Dataset", a prefixed "...:Dataset", a "...schema.org/Dataset" address, or
// an array holding one of them; case-sensitive.
bool is_dataset_type(const nlohmann::json& type);

// The first Dataset node in `value`, searching arrays element by element and
// objects only through their "@graph". The value is taken whole so that the
// node and its siblings are moved out of it, not copied: a page's block can
// be most of its size, and a caller done with it passes it with std::move.
std::optional<DatasetNode> find_dataset_node(nlohmann::json value);

// Every text with its control characters (tab and line feed excepted) turned
// into spaces; keys too, for an object where any key holds one.
nlohmann::json sanitize_value(const nlohmann::json& value);

// sanitize_value over the node and each sibling of its graph: what a found
// node becomes before anything reads or prints it. Each sibling's original is
// let go once cleaned, so the graph is not held twice.
DatasetNode sanitize_dataset_node(DatasetNode found);

// The member `key` of an object, or else its "schema:{key}" form; nullptr for
// a value that is not an object or has neither.
const nlohmann::json* jsonld_field(const nlohmann::json& object, std::string_view key);

// A lone {"@id": x}, x a text, replaced by the first graph object with more
// members and the same "@id"; anything else, or a reference without a match,
// unchanged.
const nlohmann::json& resolve_id_ref(const JsonldGraph& graph, const nlohmann::json& node);

// A value as one display text: numbers as written, texts cleaned, arrays
// joined with ", ", objects by their name, value, @id or url. Absent when
// that leaves nothing.
std::optional<std::string> jsonld_text(const JsonldGraph& graph, const nlohmann::json& value);

// jsonld_text of a member read with jsonld_field; absent when the member is.
std::optional<std::string> jsonld_member_text(const JsonldGraph& graph, const nlohmann::json& object,
                                              std::string_view key);

// json_str of a member read with jsonld_field; absent when the member is.
std::optional<std::string> jsonld_member_str(const nlohmann::json& object, std::string_view key);

}  // namespace vlk
