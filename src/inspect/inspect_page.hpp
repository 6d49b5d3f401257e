// Getting the Dataset node of one address: a Hugging Face dataset page (the
// Hub's host, a path under /datasets/) is answered by the Hub's Croissant
// description of that dataset, any other http(s) page is fetched and its
// JSON-LD blocks searched in page order.
// Addresses of any other scheme are refused before anything is sent. One GET,
// no credentials; every failure is an InspectError naming the typed URL.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "inspect/inspect_error.hpp"
#include "inspect/jsonld.hpp"
#include "net/agent.hpp"

namespace vlk {

// The cause given for an address that is not http or https.
inline constexpr std::string_view NOT_A_WEB_ADDRESS = "only http:// and https:// addresses can be read";

// Whether the address starts with "http://" or "https://", in any case.
bool is_web_address(std::string_view url);

// "owner/name" when the URL's host is the Hub's (or a name under it), its
// path starts with "/datasets/" and the text after that cuts (at "/", "?"
// and "#") into two non-empty first pieces.
std::optional<std::string> huggingface_dataset_id(std::string_view url);

// The Hub's Croissant endpoint of a dataset id.
std::string croissant_url(std::string_view dataset_id);

// The first JSON-LD block of the page that holds a Dataset node.
std::optional<DatasetNode> page_dataset_node(std::string_view page);

// Asks the Croissant endpoint or fetches the page; the node is not yet
// sanitised.
std::expected<DatasetNode, InspectError> read_dataset_node(const Agent& agent, const std::string& url);

}  // namespace vlk
