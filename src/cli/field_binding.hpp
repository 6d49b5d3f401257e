// How a row of the surface table names the record field its values land in:
// a tag for the record type and a function that stores the parsed values.
// The rows carry these as plain constants; cli/record_fill.hpp makes them
// and reads a parsed level into a record.
#pragma once

namespace vlk {

struct ArgSpec;
struct ArgValues;

// One address per record type, so that a row bound to one record is never
// stored into another.
template <class Record>
inline constexpr char RECORD_TAG = 0;

struct FieldBinding {
  const void* record = nullptr;  // &RECORD_TAG<the record>; nullptr: the row fills no field
  void (*store)(void* record, const ArgSpec& arg, const ArgValues& values) = nullptr;
};

}  // namespace vlk
