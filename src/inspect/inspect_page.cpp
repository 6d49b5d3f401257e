/*
 * Finds the Dataset node behind a typed address. read_dataset_node refuses any address that is not
 * http or https before sending anything. It sends Hub dataset pages to the Croissant endpoint,
 * using the owner/name that huggingface_dataset_id cuts from the address. Any other page is
 * fetched and its script blocks are scanned through page_dataset_node. Every failure builds its
 * InspectError with the address as typed.
 */
#include "inspect/inspect_page.hpp"

#include <fmt/format.h>

#include "net/request.hpp"
#include "net/send.hpp"
#include "sources/huggingface.hpp"
#include "lib/ascii_case.hpp"
#include "lib/web_address.hpp"

namespace vlk {
namespace {

constexpr std::string_view DATASETS_PATH = "/datasets/";

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  // The size check keeps a text shorter than the prefix from matching.
  return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

std::string_view huggingface_host() {
  const std::size_t scheme_end = HUGGINGFACE_SITE.find("//");
  return HUGGINGFACE_SITE.substr(scheme_end == std::string_view::npos ? 0 : scheme_end + 2);
}

std::string_view next_piece(std::string_view text, std::size_t* position) {
  const std::size_t start = *position;
  const std::size_t end = text.find_first_of("/?#", start);
  *position = end == std::string_view::npos ? text.size() + 1 : end + 1;
  return text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
}

std::expected<DatasetNode, InspectError> read_croissant(const Agent& agent, const std::string& url,
                                                        std::string_view dataset_id) {
  auto answer = get_json(Request::from_default(agent, croissant_url(dataset_id)));
  // The error names the typed URL, not the Croissant address.
  if (!answer) return std::unexpected(inspect_error_from_fetch(url, answer.error()));
  return DatasetNode{{}, std::move(*answer)};
}

std::expected<DatasetNode, InspectError> read_page(const Agent& agent, const std::string& url) {
  auto page = send(Request::from_default(agent, url));
  if (!page) return std::unexpected(inspect_error_from_fetch(url, page.error()));
  auto found = page_dataset_node(*page);
  if (!found) return std::unexpected(InspectError::no_markup(url));
  return std::move(*found);
}

}  // namespace

bool is_web_address(std::string_view url) {
  return starts_with_ignoring_case(url, "http://") || starts_with_ignoring_case(url, "https://");
}

std::optional<std::string> huggingface_dataset_id(std::string_view url) {
  // The Hub's own pages only: an address elsewhere that merely mentions one
  // (a redirector's query, a mirror's path) is that other site's page.
  const auto address = parse_web_address(url);
  if (!address || !host_within(address->host, huggingface_host())) return std::nullopt;
  if (!address->path.starts_with(DATASETS_PATH)) return std::nullopt;
  // The prefix test uses path, but the pieces are cut from path_query_fragment, so "?" and "#" end
  // a piece.
  const std::string_view rest = address->path_query_fragment.substr(DATASETS_PATH.size());
  std::size_t position = 0;
  const std::string_view owner = next_piece(rest, &position);
  // Example: "owner" alone leaves position 6, past its size 5, and is refused. "owner/" leaves 6,
  // which is not past its size, but the name read next is empty.
  if (position > rest.size()) return std::nullopt;
  const std::string_view name = next_piece(rest, &position);
  if (owner.empty() || name.empty()) return std::nullopt;
  return fmt::format("{}/{}", owner, name);
}

std::string croissant_url(std::string_view dataset_id) {
  return fmt::format("{}/api/datasets/{}/croissant", HUGGINGFACE_API_BASE, dataset_id);
}

std::optional<DatasetNode> page_dataset_node(std::string_view page) {
  std::size_t position = 0;
  // The first block that holds a Dataset node wins, and later blocks are not searched.
  while (auto block = script_blocks_next(page, &position))
    if (auto found = find_dataset_node(std::move(*block))) return found;
  return std::nullopt;
}

std::expected<DatasetNode, InspectError> read_dataset_node(const Agent& agent, const std::string& url) {
  if (!is_web_address(url)) return std::unexpected(InspectError::fetch(url, std::string(NOT_A_WEB_ADDRESS)));
  if (auto dataset_id = huggingface_dataset_id(url)) return read_croissant(agent, url, *dataset_id);
  return read_page(agent, url);
}

}  // namespace vlk
