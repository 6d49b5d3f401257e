/*
 * Checks the static source registry: the exact order of its rows, the characters allowed in their
 * ids, exact-match lookup by id and by category name, each row's key, opt-in, notice and caching
 * settings, and the family configuration held in each row's kind variant. The tests read
 * SOURCE_REGISTRY directly and also through source_ids, find_source, source_index, needs_key and
 * uses_answers_cache, so the two views must agree. Adding, removing or reordering a row means
 * updating the expected tables here. The SDMX landing rules are reached through the agency records
 * that registry rows point to.
 */
#include "sources/registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "sources/category.hpp"

namespace vlk {
namespace {

// Row order is checked against source_ids as well as the table, so an index taken from one is also
// valid in the other.
TEST(Registry, HoldsItsRowsInTheirFixedOrder) {
  const std::vector<std::string_view> expected = {
      "datacite", "openaire", "google", "b2find", "huggingface", "kaggle", "openml", "uci", "roboflow",
      "modelscope", "aws", "tfds", "github", "zenodo", "figshare", "harvard-dataverse", "borealis",
      "recherche-data-gouv", "dataverse-nl", "dataverse-no", "osf", "mendeley", "europa", "datagov",
      "data-gov-uk", "open-canada", "data-gov-au", "govdata", "hdx", "socrata", "socrata-eu", "opendatasoft",
      "arcgis", "dbnomics", "worldbank", "worldbank-microdata", "ihsn", "fao-microdata", "unhcr-microdata", "imf",
      "oecd", "ecb", "eurostat", "bis", "ilo", "undata", "datacommons", "owid", "fred", "bundesbank",
      "fiscal-data", "census", "who", "cmr", "planetary-computer", "earth-search", "copernicus-dataspace",
      "copernicus-cds", "earth-engine", "ncei", "pangaea", "gbif", "dataone", "geo", "arrayexpress", "biostudies",
      "omicsdi", "cellxgene", "synapse", "openneuro", "dandi", "physionet", "cern", "materials-project", "nomad",
      "cessda"};
  // Both sizes are asserted before the loop, so it never indexes past the end of either sequence.
  ASSERT_EQ(SOURCE_REGISTRY.size(), expected.size());
  const auto ids = source_ids();
  ASSERT_EQ(ids.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(SOURCE_REGISTRY[i].id, expected[i]) << "row " << i;
    EXPECT_EQ(ids[i], expected[i]) << "row " << i;
  }
}

TEST(Registry, IdsAreUniqueFileNameSafe) {
  std::set<std::string_view> seen;
  for (const auto& row : SOURCE_REGISTRY) {
    // insert reports false in .second when the id is already in the set, so a duplicate fails on
    // its second occurrence and names that id.
    EXPECT_TRUE(seen.insert(row.id).second) << row.id;
    EXPECT_FALSE(row.id.empty());
    // Only lowercase ASCII letters, digits and hyphens pass. Uppercase, spaces, dots, underscores
    // and slashes all fail.
    for (char c : row.id) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') << row.id;
  }
}

TEST(Registry, FindSourceComparesExactly) {
  const SourceSpec* zenodo = find_source("zenodo");
  ASSERT_NE(zenodo, nullptr);
  EXPECT_EQ(zenodo->name, "Zenodo");
  // source_index maps a row reference back to its position. That position leads through source_ids
  // to the same id, and the first row maps to 0.
  EXPECT_EQ(source_ids()[source_index(*zenodo)], "zenodo");
  EXPECT_EQ(source_index(SOURCE_REGISTRY.front()), 0u);
  // Lookup does no case folding and no trimming, so a capitalised id, a trailing space or an empty
  // string finds nothing.
  EXPECT_EQ(find_source("Zenodo"), nullptr);
  EXPECT_EQ(find_source("zenodo "), nullptr);
  EXPECT_EQ(find_source(""), nullptr);
}

TEST(Registry, KeysNotesAndNotices) {
  std::map<std::string_view, std::pair<KeyNeed, KeySlot>> keyed;
  std::vector<std::string_view> opt_in, noticed, uncached;
  for (const auto& row : SOURCE_REGISTRY) {
    // A row with KeyNeed::None must still carry KeySlot::Huggingface. Only rows with some key need
    // are gathered for the comparison below.
    if (row.key_need != KeyNeed::None) keyed[row.id] = {row.key_need, row.key_slot};
    else EXPECT_EQ(row.key_slot, KeySlot::Huggingface) << row.id;
    if (row.opt_in) opt_in.push_back(row.id);
    if (row.notice) noticed.push_back(row.id);
    if (!row.cache_answers) uncached.push_back(row.id);
  }
  // Eight rows use a key. A slot is not always named after its row: the geo row reads the Ncbi
  // slot.
  const std::map<std::string_view, std::pair<KeyNeed, KeySlot>> expected = {
      {"huggingface", {KeyNeed::Optional, KeySlot::Huggingface}},
      {"kaggle", {KeyNeed::Optional, KeySlot::Kaggle}},
      {"datagov", {KeyNeed::Optional, KeySlot::Datagov}},
      {"github", {KeyNeed::Optional, KeySlot::Github}},
      {"fred", {KeyNeed::Required, KeySlot::Fred}},
      {"roboflow", {KeyNeed::Required, KeySlot::Roboflow}},
      {"datacommons", {KeyNeed::Required, KeySlot::Datacommons}},
      {"geo", {KeyNeed::Optional, KeySlot::Ncbi}}};
  EXPECT_EQ(keyed, expected);
  // The lists are filled in registry order, so each expected list is written in table order too.
  EXPECT_EQ(opt_in, (std::vector<std::string_view>{"google", "mendeley"}));
  EXPECT_EQ(noticed, (std::vector<std::string_view>{"fred", "census"}));
  EXPECT_EQ(uncached, (std::vector<std::string_view>{"kaggle"}));
  // These dereferences rely on the lists above having shown that both rows hold an opt_in or
  // notice text.
  EXPECT_EQ(*find_source("mendeley")->opt_in, "its terms bar automated access without written permission");
  EXPECT_TRUE(find_source("fred")->notice->starts_with(
      "This product uses the FRED\u00ae API but is not endorsed or certified by the Federal Reserve Bank of St. "
      "Louis. Using it means agreeing to the FRED\u00ae API Terms of Use: https://"));
  // needs_key is true only for KeyNeed::Required. A row whose key is Optional, like the second one
  // here, does not count.
  EXPECT_TRUE(needs_key(*find_source("roboflow")));
  EXPECT_FALSE(needs_key(*find_source("kaggle")));
  EXPECT_FALSE(uses_answers_cache(*find_source("kaggle")));
  EXPECT_TRUE(uses_answers_cache(*find_source("zenodo")));
  // The row answers false both when its cache_answers flag is off and, as the inline note says,
  // for catalog rows. The flag alone therefore does not decide the result.
  EXPECT_FALSE(uses_answers_cache(*find_source("openml")));  // catalog rows never use it
}

TEST(Registry, CategoriesOfSampleRows) {
  const std::vector<std::pair<std::string_view, Category>> cases = {
      {"datacite", Category::Aggregator}, {"github", Category::Code},          {"worldbank", Category::Economics},
      {"ihsn", Category::Statistics},     {"ecb", Category::Finance},          {"eurostat", Category::Statistics},
      {"gbif", Category::Ecology},        {"openneuro", Category::Neuroscience}, {"cessda", Category::SocialScience},
      {"nomad", Category::Physics},       {"cellxgene", Category::LifeSciences}, {"ncei", Category::Geospatial}};
  // Dereferencing the find_source result assumes every sampled id is present in the registry.
  for (const auto& [id, category] : cases) EXPECT_EQ(find_source(id)->category, category) << id;
}

TEST(Category, NamesInOrderAndExactLookup) {
  const std::vector<std::string_view> names = {"aggregator", "machine-learning", "research", "government",
                                               "statistics", "economics",        "finance",  "geospatial",
                                               "life-sciences", "neuroscience",  "ecology",  "social-science",
                                               "physics",    "code"};
  ASSERT_EQ(CATEGORIES.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // CATEGORIES is laid out in enum order, so entry i has value i. category_name and
    // find_category must round-trip every name in that order.
    EXPECT_EQ(static_cast<std::size_t>(CATEGORIES[i].value), i);
    EXPECT_EQ(category_name(static_cast<Category>(i)), names[i]);
    EXPECT_EQ(find_category(names[i]), static_cast<Category>(i));
  }
  // find_category matches names exactly, so a capitalised name or an empty string gives nullopt.
  EXPECT_EQ(find_category("Economics"), std::nullopt);
  EXPECT_EQ(find_category(""), std::nullopt);
  EXPECT_EQ(category_help(Category::Code), "Code hosting");
}

TEST(Registry, FamilyRowsCarryTheirConfiguration) {
  std::set<const void*> records;
  for (const auto& row : SOURCE_REGISTRY) {
    std::visit(
        [&](const auto& data) {
          using T = std::decay_t<decltype(data)>;
          // Pointer alternatives other than function pointers are family records: each must be
          // non-null and owned by one row only. The by-value site types must have an https base
          // with no trailing slash.
          if constexpr (std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>>) {
            ASSERT_NE(data, nullptr) << row.id;
            // A pointer seen before means two rows share one family record, and the message names
            // the second of them.
            EXPECT_TRUE(records.insert(data).second) << row.id << " shares a family record";
          } else if constexpr (std::is_same_v<T, DataverseSite> || std::is_same_v<T, NadaCatalog> ||
                               std::is_same_v<T, SocrataDiscovery>) {
            EXPECT_TRUE(data.base.starts_with("https://")) << row.id;
            EXPECT_FALSE(data.base.ends_with("/")) << row.id;
          }
        },
        row.kind);
  }

  int bilingual = 0;
  for (const auto& row : SOURCE_REGISTRY) {
    // kind_tag is checked first, so the std::get below is reached only for CKAN rows and cannot
    // throw bad_variant_access.
    if (kind_tag(row.kind) != KindTag::Ckan) continue;
    const CkanPortal* portal = std::get<const CkanPortal*>(row.kind);
    EXPECT_FALSE(portal->api_base.ends_with("/")) << row.id;
    // The two URL fields keep opposite conventions: api_base has no trailing slash, while
    // dataset_page ends with one.
    EXPECT_TRUE(portal->dataset_page.ends_with("/")) << row.id;
    if (portal->bilingual_org_titles) {
      ++bilingual;
      EXPECT_EQ(row.id, "open-canada");
    }
  }
  // Exactly one CKAN portal sets bilingual_org_titles, and the check above pins it to the
  // open-canada row.
  EXPECT_EQ(bilingual, 1);

  const CkanPortal* uk = std::get<const CkanPortal*>(find_source("data-gov-uk")->kind);
  EXPECT_TRUE(uk->api_base.ends_with("/api/action"));
  EXPECT_TRUE(uk->dataset_page.ends_with("/dataset/"));
  // The first 30 characters of the two URLs must differ, which is how the test tells that the API
  // and the dataset pages sit on different hosts.
  EXPECT_NE(uk->api_base.substr(0, 30), uk->dataset_page.substr(0, 30));  // two hosts

  const EbiDomain* arrayexpress = std::get<const EbiDomain*>(find_source("arrayexpress")->kind);
  EXPECT_EQ(arrayexpress->domain, "biostudies-arrayexpress");
  EXPECT_TRUE(arrayexpress->landing_prefix.ends_with("/biostudies/arrayexpress/studies/"));
  EXPECT_EQ(std::get<const EbiDomain*>(find_source("biostudies")->kind)->domain, "biostudies-other");

  const StacCatalog* earth_search = std::get<const StacCatalog*>(find_source("earth-search")->kind);
  // landing_prefix is optional in StacCatalog, and this row has none.
  EXPECT_FALSE(earth_search->landing_prefix.has_value());
  EXPECT_EQ(earth_search->publisher, "Element 84");
  const StacCatalog* dataspace = std::get<const StacCatalog*>(find_source("copernicus-dataspace")->kind);
  ASSERT_TRUE(dataspace->landing_prefix.has_value());
  EXPECT_TRUE(dataspace->landing_prefix->ends_with("/collections/"));
  EXPECT_TRUE(dataspace->collections_url.ends_with("/v1/collections"));

  const SdmxAgency* bundesbank = std::get<const SdmxAgency*>(find_source("bundesbank")->kind);
  EXPECT_TRUE(bundesbank->dataflows_url.ends_with("/rest/metadata/dataflow/BBK"));
  EXPECT_EQ(bundesbank->publisher, "Deutsche Bundesbank");

  // NADA catalogs are held by value, not by pointer, so std::get names the type itself. Each base
  // must end in the index.php entry point.
  for (const char* id : {"worldbank-microdata", "ihsn", "fao-microdata", "unhcr-microdata"})
    EXPECT_TRUE(std::get<NadaCatalog>(find_source(id)->kind).base.ends_with("/index.php")) << id;
}

TEST(SdmxLanding, AgencyRules) {
  struct Case {
    std::string_view id, agency, dataflow;
    std::optional<std::string> landing;
  };
  // For the imf row, CPI_VINTAGE, SDG and NA_MAIN get no landing page, yet SDGX does, so SDG is
  // excluded as an exact id rather than as a prefix. For the ecb row, only the agency decides: EXR
  // under ECB.DISS gets none. An empty agency for undata is placed into the URL unchanged, which
  // leaves an empty path segment.
  const std::vector<Case> cases = {
      {"imf", "IMF.STA", "CPI", "https://data.imf.org/en/datasets/IMF.STA:CPI"},
      {"imf", "IMF.STA", "CPI_VINTAGE", std::nullopt},
      {"imf", "IMF", "SDG", std::nullopt},
      {"imf", "IMF", "NA_MAIN", std::nullopt},
      {"imf", "IMF", "SDGX", "https://data.imf.org/en/datasets/IMF:SDGX"},
      {"oecd", "OECD.SDD", "DSD_X@DF_Y",
       "https://data-explorer.oecd.org/vis?df[ds]=dsDisseminateFinalDMZ&df[id]=DSD_X@DF_Y&df[ag]=OECD.SDD"},
      {"ecb", "ECB", "EXR", "https://data.ecb.europa.eu/data/datasets/EXR/data-information"},
      {"ecb", "ECB.DISS", "EXR", std::nullopt},
      {"bis", "BIS", "WS_CBPOL", "https://stats.bis.org/api/v2/structure/dataflow/BIS/WS_CBPOL"},
      {"ilo", "ILO", "DF_X", "https://sdmx.ilo.org/rest/dataflow/ILO/DF_X"},
      {"undata", "", "DF_UNDATA", "https://data.un.org/ws/rest/dataflow//DF_UNDATA"},
      {"bundesbank", "BBK", "BBEX3", "https://api.statistiken.bundesbank.de/rest/metadata/dataflow/BBK/BBEX3"},
  };
  for (const auto& c : cases) {
    const SdmxAgency* agency = std::get<const SdmxAgency*>(find_source(c.id)->kind);
    // landing takes the agency and the dataflow id separately, and nullopt means the dataflow gets
    // no landing page.
    EXPECT_EQ(agency->landing(c.agency, c.dataflow), c.landing) << c.id << " " << c.dataflow;
  }
}

}  // namespace
}  // namespace vlk
