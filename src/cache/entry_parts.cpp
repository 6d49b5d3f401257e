#include "cache/entry_parts.hpp"

#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "cache/entry_events.hpp"
#include "cache/plain_record.hpp"

namespace vlk::entry_stream_detail {
namespace {

struct Part {
  std::size_t first = 0;  // element range [first, last)
  std::size_t last = 0;
};

std::vector<Part> split_parts(const ListLayout& layout, std::size_t parts) {
  const auto& elements = layout.elements;
  const std::size_t bytes = layout.list_end - layout.list_begin;
  std::vector<Part> result;
  std::size_t first = 0;
  for (std::size_t p = 1; p <= parts && first < elements.size(); ++p) {
    const std::size_t boundary = layout.list_begin + bytes / parts * p;
    std::size_t last = first + 1;
    if (p == parts) {
      last = elements.size();
    } else {
      while (last < elements.size() && elements[last].first < boundary) ++last;
    }
    result.push_back(Part{first, last});
    first = last;
  }
  if (first < elements.size()) result.back().last = elements.size();
  return result;
}

// Each record is parsed straight from the text, on its own: the scan has
// found where it begins and ends, the parser checks that exactly one value
// stands there, and the scan has seen only white space and one comma between
// neighbours. Valid records joined that way into a valid envelope skeleton
// make a valid text.
std::optional<std::string> read_part(std::string_view text, const ListLayout& layout, const Part& part,
                                     std::size_t part_number, const DatasetSink& sink) {
  RecordReader reader(sink, part_number);
  std::uint64_t plain_records = 0;
  for (std::size_t element = part.first; element < part.last; ++element) {
    const auto [begin, end] = layout.elements[element];
    const std::string_view record_text = text.substr(begin, end - begin);
    if (Dataset record; read_plain_record(record_text, record)) {
      sink(part_number, element, std::move(record));
      ++plain_records;
      continue;
    }
    if (auto refusal = reader.read(record_text, element)) return refusal;
  }
  // The scan and the parser agree on every well-formed text; anything else
  // is not one.
  if (plain_records + reader.records() != part.last - part.first) return std::string("records out of place");
  return std::nullopt;
}

// The envelope with an empty list in place of the records: the same text
// but for the records, which are checked one by one.
std::string envelope_skeleton(std::string_view text, const ListLayout& layout) {
  std::string skeleton;
  skeleton.reserve(layout.list_begin + 2 + (text.size() - layout.list_end));
  skeleton.append(text.substr(0, layout.list_begin));
  skeleton.append("[]");
  skeleton.append(text.substr(layout.list_end));
  return skeleton;
}

}  // namespace

std::expected<DatasetsEntryHead, std::string> read_in_parts(std::string_view text, const ListLayout& layout,
                                                            std::size_t parts, const DatasetSink& sink) {
  auto head = read_sequentially(envelope_skeleton(text, layout), nullptr);
  if (!head) return head;

  const std::vector<Part> split = split_parts(layout, parts);
  std::vector<std::optional<std::string>> errors(split.size());
  std::vector<std::thread> threads;
  threads.reserve(split.size());
  std::size_t inline_from = split.size();
  for (std::size_t p = 1; p < split.size(); ++p) {
    try {
      threads.emplace_back([&, p] { errors[p] = read_part(text, layout, split[p], p, sink); });
    } catch (const std::exception&) {
      inline_from = p;  // no more threads: the rest is read here
      break;
    }
  }
  errors[0] = read_part(text, layout, split[0], 0, sink);
  for (std::size_t p = inline_from; p < split.size(); ++p) errors[p] = read_part(text, layout, split[p], p, sink);
  for (std::thread& thread : threads) thread.join();

  for (auto& error : errors)
    if (error) return std::unexpected(std::move(*error));
  head->records = layout.elements.size();
  return head;
}

}  // namespace vlk::entry_stream_detail
