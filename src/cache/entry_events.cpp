#include "cache/entry_events.hpp"

namespace vlk::entry_stream_detail {

JsonKind json_kind(ValueType type) {
  switch (type) {
    case ValueType::Null: return JsonKind::Null;
    case ValueType::Boolean: return JsonKind::Boolean;
    case ValueType::SignedInteger:
    case ValueType::Unsigned: return JsonKind::Integer;
    case ValueType::Float: return JsonKind::Float;
    case ValueType::String: return JsonKind::String;
    case ValueType::Object: return JsonKind::Map;
    case ValueType::Array: return JsonKind::Sequence;
  }
  return JsonKind::Other;
}

bool sax_run(const char* begin, const char* end, EntryHandler& handler) {
  try {
    return json::sax_parse(begin, end, &handler, json::input_format_t::json, true);
  } catch (const std::exception&) {
    return false;
  }
}

std::expected<DatasetsEntryHead, std::string> read_sequentially(std::string_view text, const DatasetSink* sink) {
  EntryHandler handler(EntryHandler::Mode::Envelope, sink, 0);
  if (!sax_run(text.data(), text.data() + text.size(), handler) || !handler.envelope_complete()) {
    return std::unexpected(handler.error().empty() ? std::string("invalid JSON") : handler.error());
  }
  return DatasetsEntryHead{handler.stored(), std::move(handler.version()), handler.records()};
}

}  // namespace vlk::entry_stream_detail
