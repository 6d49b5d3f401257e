/*
 * Searches Mendeley Data with one GET. Its query is shortened at the offset byte_offset_of_char
 * gives for 255 characters, moved back to white space when possible. Up to per_source entries of
 * the answer's "/records" array are mapped into datasets, and a record needs both a title and a
 * URL.
 */
#include "sources/mendeley.hpp"

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {
namespace {

// Whether the character that starts at byte `pos` is white space.
bool white_space_at(std::string_view text, std::size_t pos) {
  return is_white_space(decode_utf8(text, pos));
}

// The byte offset of the last white-space character before byte `end`, or
// npos when there is none.
std::size_t last_white_space_before(std::string_view text, std::size_t end) {
  std::size_t found = std::string_view::npos;
  // decode_utf8 moves pos past each character; walking forward from byte 0 makes every recorded
  // offset the start of a character.
  for (std::size_t pos = 0; pos < end;) {
    const std::size_t start = pos;
    if (is_white_space(decode_utf8(text, pos))) found = start;
  }
  return found;
}

}  // namespace

std::string mendeley_query(std::string_view query) {
  const std::size_t cut = byte_offset_of_char(query, MENDELEY_MAX_QUERY_CHARS);
  // A cut at the end of the query, or on white space, already falls between words and is kept.
  if (cut >= query.size() || white_space_at(query, cut)) return std::string(query.substr(0, cut));
  const std::size_t space = last_white_space_before(query, cut);
  // If character 255 lies in a word that follows a space at character 251, the query keeps its
  // first 251 characters; with no white space at all, the hard cut stands.
  return std::string(query.substr(0, space == std::string_view::npos ? cut : space));
}

Request build_mendeley_request(const Agent& agent, std::string_view query, std::uint64_t per_source) {
  return Request::from_default(agent, std::string(MENDELEY_SITE) + "/api/research-data/search")
      .query("query", mendeley_query(query))
      .query_u64("page_size", per_source);
}

DatasetsOrError mendeley_records(const nlohmann::json& answer, std::uint64_t limit) {
  return map_list_at(answer, "/records", "no records array", limit, mendeley_to_dataset);
}

std::optional<Dataset> mendeley_to_dataset(const nlohmann::json& record) {
  const auto title = json_str(record, "/title");
  const auto url = json_str(record, "/url");
  if (!title || !url) return std::nullopt;

  Dataset dataset = Dataset::new_(*title, *url).with_description(json_str(record, "/description"));
  // Only the first entry of the "/doi" array is read.
  dataset.doi = normalize_doi(json_str(record, "/doi/0").value_or(""));
  dataset.publisher = json_str(record, "/source/name");
  dataset.updated = normalize_date(json_str(record, "/publication_date"));
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_mendeley(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  const auto read = [&](const nlohmann::json& answer) { return mendeley_records(answer, per_source); };
  return read_answer(get_json(build_mendeley_request(ctx.agent, query, per_source)), read);
}

}  // namespace vlk
