/*
 * Chooses how a datasets envelope is read, after refusing a leading byte-order mark: in parts on
 * several threads when the text is long enough and the layout scan finds at least two records,
 * otherwise in one sequential pass.
 */
#include "cache/entry_stream.hpp"

#include <algorithm>
#include <thread>

#include "cache/entry_events.hpp"
#include "cache/entry_parts.hpp"
#include "cache/list_layout.hpp"

namespace vlk {

using entry_stream_detail::read_in_parts;
using entry_stream_detail::read_sequentially;
using entry_stream_detail::scan_layout;

std::size_t default_entry_stream_parts() {
  constexpr std::size_t MAX_PARTS = 8;
  const std::size_t cores = std::thread::hardware_concurrency();
  // A count of 0 (unknown) becomes 1; 16 cores give 8.
  return std::clamp<std::size_t>(cores, 1, MAX_PARTS);
}

std::expected<DatasetsEntryHead, std::string> stream_datasets_entry(std::string_view text, const DatasetSink& sink,
                                                                    EntryStreamOptions options) {
  // JSON allows only white space around the value; the parser would skip a
  // byte-order mark, which no writer of ours puts there.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("byte-order mark before the value"));
  const std::size_t min_part = std::max<std::size_t>(options.min_part_bytes, 1);
  // The floor of 1 keeps this division away from zero; with max_parts 8, a 3 MiB text and the
  // default 1 MiB minimum give 3.
  const std::size_t wanted = std::min(options.max_parts, text.size() / min_part);
  if (wanted >= 2) {
    if (const auto layout = scan_layout(text); layout && layout->elements.size() >= 2) {
      // Never more parts than records.
      return read_in_parts(text, *layout, std::min(wanted, layout->elements.size()), sink);
    }
  }
  return read_sequentially(text, &sink);
}

}  // namespace vlk
