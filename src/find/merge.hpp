// Merging the answers of all sources into one list. Records that share a
// dedup key (a DOI, a URL normal form, or a long enough normalised title with
// its publisher) are one dataset; a record whose keys lead to several earlier
// datasets joins them all. The first record of a dataset gives it its title,
// URL and aliases; later duplicates only fill absent fields (popularity
// excepted). The merged list comes back scored and ranked.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "find/merged_result.hpp"
#include "lib/dataset.hpp"

namespace vlk {

// One source's answer: its id (which must outlive the call's results only
// through the copies they hold) and its records, best first.
using SourceAnswer = std::pair<std::string_view, std::vector<Dataset>>;

// The dedup keys of a record, distinct, in order: "doi:{}" from the doi
// field; one key per link (url, then aliases): a DOI inside it, a bare DOI,
// or "url:{}"; "title:{}|{}" when a publisher is present and the normalised
// title has at least 12 bytes.
std::vector<std::string> dedup_keys(const Dataset& record);

// Alphanumeric runs separated by single spaces; only ASCII letters are
// lower-cased.
std::string normalize_title(std::string_view text);

// The URL normal form of the part of an http(s) link after its scheme: host
// lower-cased without "www.", "/", path without final "/", and the query
// without empty and "utm_" parameters; no fragment. Nothing when the host is
// empty.
std::optional<std::string> url_normal_form(std::string_view after_scheme);

// Fills each of description, publisher, doi, license, updated and size_bytes
// that `kept` lacks from `duplicate`.
void merge_duplicate(Dataset& kept, Dataset&& duplicate);

// One result per distinct dataset, scored by reciprocal-rank fusion and
// ranked. Empty input gives an empty list.
std::vector<MergedResult> merge_results(std::vector<SourceAnswer> answers);

}  // namespace vlk
