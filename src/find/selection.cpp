/*
 * Filters the static source registry through three rules, one row at a time. select_sources walks
 * it with selected_sources_next, which moves a shared cursor past every row it examines, so each
 * row is tested once and the chosen rows keep registry order.
 */
#include "find/selection.hpp"

#include <algorithm>

namespace vlk {

namespace {

bool contains_id(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

bool source_selected(const SourceSpec& row, const std::vector<std::string>& only,
                     const std::vector<std::string>& exclude, const std::vector<Category>& categories) {
  // Naming a source is the only way to ask an opt-in one.
  const bool named = only.empty() ? !row.opt_in.has_value() : contains_id(only, row.id);
  if (!named) return false;
  // An empty category list lets every category through; otherwise the row's category must be one
  // of those given.
  if (!categories.empty() && std::find(categories.begin(), categories.end(), row.category) == categories.end())
    return false;
  // Exclusion is tested last, so -x overrides -s: a row that is both named and excluded is
  // dropped.
  return !contains_id(exclude, row.id);
}

const SourceSpec* selected_sources_next(std::size_t* position, const std::vector<std::string>& only,
                                        const std::vector<std::string>& exclude,
                                        const std::vector<Category>& categories) {
  while (*position < SOURCE_REGISTRY.size()) {
    // The cursor moves past the row before the row is tested, so the next call starts after a row
    // that was returned and never returns it twice.
    const SourceSpec& row = SOURCE_REGISTRY[(*position)++];
    if (source_selected(row, only, exclude, categories)) return &row;
  }
  return nullptr;
}

std::vector<const SourceSpec*> select_sources(const std::vector<std::string>& only,
                                              const std::vector<std::string>& exclude,
                                              const std::vector<Category>& categories) {
  std::vector<const SourceSpec*> chosen;
  std::size_t position = 0;
  while (const SourceSpec* row = selected_sources_next(&position, only, exclude, categories)) chosen.push_back(row);
  return chosen;
}

}  // namespace vlk
