// TensorFlow Datasets: the catalog overview page lists every dataset as a
// link under one or more headings in its "All Datasets" part. The page is
// downloaded whole and cut at fixed markers (sources/page_cuts.hpp); each
// dataset name becomes one record whose description names its headings. The
// listing is kept as the source's catalog. A page without that part, or
// whose part lists no usable name, has changed its layout and fails as
// Shape, never as an empty catalog.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view TFDS_SITE = "https://www.tensorflow.org";
inline constexpr std::string_view TFDS_NO_LISTING = "no All Datasets listing on the overview page";

// The GET of the catalog overview page, with the catalog timeout.
Request tfds_request(const Agent& agent);

// A dataset name and the headings it was listed under, as a finished
// Dataset, or nothing when finish refuses it.
std::optional<Dataset> tfds_to_dataset(std::string_view name, const std::vector<std::string>& headings);

// Every dataset of the "All Datasets" part in order of first appearance, or
// Shape "no All Datasets listing on the overview page".
DatasetsOrError tfds_listing(std::string_view page);

// The registry's entry point: the whole listing.
DatasetsOrError list_tfds(const AdapterCtx& ctx);

}  // namespace vlk
