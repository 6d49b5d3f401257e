// Source selection: which registry rows a search or benchmark asks. A pure
// filter over the static registry (no files, credentials or clock): a row
// passes when it is named with -s (or, with no -s, has no opt-in note), is in
// one of the -c categories (when any are given) and is not excluded with -x.
// Rows come back in registry order, each once; an empty result is not an
// error here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sources/category.hpp"
#include "sources/registry.hpp"

namespace vlk {

// The source options shared by `search` and `bench`, in command-line order;
// a value given twice is kept twice. The defaults live in the command line's
// table, which fills every field.
struct Selection {
  std::vector<std::string> only;        // -s/--source
  std::vector<std::string> exclude;     // -x/--exclude, VELKARIS_EXCLUDE
  std::vector<Category> categories;     // -c/--category
  std::uint16_t per_source = 0;         // --per-source, VELKARIS_PER_SOURCE
};

// Whether one row passes the three rules.
bool source_selected(const SourceSpec& row, const std::vector<std::string>& only,
                     const std::vector<std::string>& exclude, const std::vector<Category>& categories);

// The next row at or after `*position` that passes, advancing `*position`
// past it; nullptr once the registry is exhausted.
const SourceSpec* selected_sources_next(std::size_t* position, const std::vector<std::string>& only,
                                        const std::vector<std::string>& exclude,
                                        const std::vector<Category>& categories);

std::vector<const SourceSpec*> select_sources(const std::vector<std::string>& only,
                                              const std::vector<std::string>& exclude,
                                              const std::vector<Category>& categories);

inline std::vector<const SourceSpec*> select_sources(const Selection& selection) {
  return select_sources(selection.only, selection.exclude, selection.categories);
}

}  // namespace vlk
