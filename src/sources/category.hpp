// The fourteen source categories, in their fixed order. The number of a
// category is what every registry row stores and what `-c/--category`
// parses into; names are matched exactly, letter case included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vlk {

enum class Category : std::uint8_t {
  Aggregator = 0,
  MachineLearning = 1,
  Research = 2,
  Government = 3,
  Statistics = 4,
  Economics = 5,
  Finance = 6,
  Geospatial = 7,
  LifeSciences = 8,
  Neuroscience = 9,
  Ecology = 10,
  SocialScience = 11,
  Physics = 12,
  Code = 13,
};

inline constexpr std::size_t CATEGORY_COUNT = 14;

struct CategoryInfo {
  Category value;
  std::string_view name;  // the command-line name
  std::string_view help;  // the help text of that name
};

inline constexpr std::array<CategoryInfo, CATEGORY_COUNT> CATEGORIES{{
    {Category::Aggregator, "aggregator", "Search engines and DOI registries spanning many repositories"},
    {Category::MachineLearning, "machine-learning", "Machine learning hubs and benchmark collections"},
    {Category::Research, "research", "General research data repositories"},
    {Category::Government, "government", "Government open-data portals"},
    {Category::Statistics, "statistics", "Official and general statistics"},
    {Category::Economics, "economics", "Macroeconomic and development data: IMF, OECD, World Bank, ILO"},
    {Category::Finance, "finance", "Central bank, market and public-finance data"},
    {Category::Geospatial, "geospatial", "Earth observation, climate and geospatial catalogs"},
    {Category::LifeSciences, "life-sciences", "Genomics, proteomics and biomedical archives"},
    {Category::Neuroscience, "neuroscience", "Neuroimaging, neurophysiology and clinical signals"},
    {Category::Ecology, "ecology", "Biodiversity and environmental science"},
    {Category::SocialScience, "social-science", "Survey and social science archives"},
    {Category::Physics, "physics", "Particle physics and materials science"},
    {Category::Code, "code", "Code hosting"},
}};

constexpr std::string_view category_name(Category category) {
  return CATEGORIES[static_cast<std::size_t>(category)].name;
}

constexpr std::string_view category_help(Category category) {
  return CATEGORIES[static_cast<std::size_t>(category)].help;
}

// The category whose name equals `name` exactly; nothing for any other text.
constexpr std::optional<Category> find_category(std::string_view name) {
  for (const auto& info : CATEGORIES)
    if (info.name == name) return info.value;
  return std::nullopt;
}

}  // namespace vlk
