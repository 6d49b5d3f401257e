// Moves a parsed level's values into a command's own record: each row of the
// surface table names its field with `into<&Record::field>()`, and
// `read_record<Record>` fills every field whose row was given, set from the
// environment or defaulted; the others keep their zero values. The parser has
// checked every value already, so filling cannot fail.
//
// A field's type says how values are read: bool (a flag given), an unsigned
// number (a counter's occurrences, else the whole number), a text, an
// optional text, a list of texts, or an enumeration numbered in the order of
// the row's value list (alone or as a list).
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "cli/field_binding.hpp"
#include "cli/parser.hpp"

namespace vlk {
namespace record_fill {

// The position of `text` in the row's value list.
std::size_t choice_index(const ArgSpec& arg, std::string_view text);

// A checked whole number; a negative one (refused by every range) reads as 0.
std::uint64_t whole_value(std::string_view text);

inline void store(bool& field, const ArgSpec&, const ArgValues& values) { field = values.occurrences > 0; }

template <std::unsigned_integral Number>
void store(Number& field, const ArgSpec& arg, const ArgValues& values) {
  const std::uint64_t number = arg.action == ArgAction::Count ? values.occurrences
                               : values.values.empty()         ? 0
                                                               : whole_value(values.values.front());
  field = static_cast<Number>(std::min<std::uint64_t>(number, std::numeric_limits<Number>::max()));
}

inline void store(std::string& field, const ArgSpec&, const ArgValues& values) {
  if (!values.values.empty()) field = values.values.front();
}

inline void store(std::optional<std::string>& field, const ArgSpec&, const ArgValues& values) {
  if (!values.values.empty()) field = values.values.front();
}

inline void store(std::vector<std::string>& field, const ArgSpec&, const ArgValues& values) { field = values.values; }

template <class Enum>
  requires std::is_enum_v<Enum>
void store(Enum& field, const ArgSpec& arg, const ArgValues& values) {
  if (!values.values.empty()) field = static_cast<Enum>(choice_index(arg, values.values.front()));
}

template <class Enum>
  requires std::is_enum_v<Enum>
void store(std::vector<Enum>& field, const ArgSpec& arg, const ArgValues& values) {
  field.clear();
  for (const std::string& text : values.values) field.push_back(static_cast<Enum>(choice_index(arg, text)));
}

template <class Member>
struct MemberOf;
template <class Field, class Record>
struct MemberOf<Field Record::*> {
  using record = Record;
};

template <auto Member, auto... Inner>
auto& field_at(auto& record) {
  if constexpr (sizeof...(Inner) == 0) {
    return record.*Member;
  } else {
    return field_at<Inner...>(record.*Member);
  }
}

}  // namespace record_fill

// The binding of a row to a field of its record, or to a field of a record
// inside it (`into<&SearchArgs::selection, &Selection::only>()`).
template <auto Member, auto... Inner>
constexpr FieldBinding into() {
  using Record = typename record_fill::MemberOf<decltype(Member)>::record;
  return FieldBinding{&RECORD_TAG<Record>, [](void* record, const ArgSpec& arg, const ArgValues& values) {
                        record_fill::store(record_fill::field_at<Member, Inner...>(*static_cast<Record*>(record)),
                                           arg, values);
                      }};
}

// Fills `record` from the rows of `level` bound to its type.
template <class Record>
void fill_record(Record& record, const ParsedLevel& level) {
  for (const ArgSpec& arg : level.command->args) {
    if (arg.field.record != &RECORD_TAG<Record>) continue;
    if (const auto found = level.args.find(arg.id); found != level.args.end())
      arg.field.store(&record, arg, found->second);
  }
}

template <class Record>
Record read_record(const ParsedLevel& level) {
  Record record{};
  fill_record(record, level);
  return record;
}

}  // namespace vlk
