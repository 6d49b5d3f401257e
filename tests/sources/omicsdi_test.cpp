/*
 * Checks the OmicsDI search adapter. The request appends a clause that excludes the literature
 * repository and caps the size at 100, and omicsdi_publisher names a repository from a fixed
 * table. The mapper builds each record's repository page on OmicsDI, and the search reads the
 * datasets array up to the asked count.
 */
#include "sources/omicsdi.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

// The exclusion clause follows the user's query after a space, and a count of 250 is sent as 100.
TEST(OmicsdiRequest, LeavesOutLiteratureAndAsksForAtMost100) {
  AdapterHarness harness;
  expect_request(build_omicsdi_request(harness.agent(), "breast cancer", 250),
                 {.url = "https://www.omicsdi.org/ws/dataset/search",
                  .query = {{"query", "breast cancer NOT repository:\"biostudies-literature\""}, {"size", "100"}}});
  // The user's own syntax goes out as typed.
  EXPECT_EQ(build_omicsdi_request(harness.agent(), "tp53 OR \"p53\"", 5).query_pairs[0].second,
            "tp53 OR \"p53\" NOT repository:\"biostudies-literature\"");
  // A count of 0 still asks for one result in the size parameter.
  expect_zero_count_asks_for_one(
      search_omicsdi, json::parse(R"({"datasets": [{"source": "pride", "id": "P1", "title": "T"}]})"), "size");
}

// Lookup ignores case. An id outside the table is shown with its underscores turned into spaces,
// and a near match such as "pride2" is not taken for "pride".
TEST(OmicsdiPublisher, NamesEveryRepositoryOfTheTable) {
  struct Case {
    const char* source;
    const char* publisher;
  };
  const Case cases[] = {
      {"atlas-experiments", "Expression Atlas"},
      {"bioimages", "BioImages"},
      {"biomodels", "BioModels"},
      {"biostudies-arrayexpress", "ArrayExpress"},
      {"biostudies-literature", "BioStudies literature"},
      {"biostudies-other", "BioStudies"},
      {"cellcollective", "Cell Collective"},
      {"dbgap", "dbGaP"},
      {"ecrin-mdr-crc", "ECRIN MDR"},
      {"ega", "EGA"},
      {"eva", "EVA"},
      {"fairdomhub", "FAIRDOMHub"},
      {"geo", "GEO"},
      {"gnps", "GNPS"},
      {"gpmdb", "GPMDB"},
      {"iprox", "iProX"},
      {"jpost", "jPOST"},
      {"lincs", "LINCS"},
      {"massive", "MassIVE"},
      {"metabolights_dataset", "MetaboLights"},
      {"metabolomics_workbench", "Metabolomics Workbench"},
      {"ncbi", "NCBI"},
      {"node", "NODE"},
      {"panorama", "Panorama"},
      {"paxdb", "PaxDb"},
      {"peptide_atlas", "PeptideAtlas"},
      {"physiome", "Physiome Model Repository"},
      {"pride", "PRIDE"},
      {"project", "ENA"},
      // Case is ignored; a repository outside the table is named by its id.
      {"PRIDE", "PRIDE"},
      {"MetaboLights_Dataset", "MetaboLights"},
      {"some_new_repo", "some new repo"},
      {"pride2", "pride2"},
  };
  for (const auto& c : cases) EXPECT_EQ(omicsdi_publisher(c.source), c.publisher) << c.source;
  // Ties the table's size to the 29 known rows listed above, so a repository added to the table
  // must be added here too.
  EXPECT_EQ(OMICSDI_REPOSITORIES.size(), 29u);
}

// The URL is built from source and id, the publisher comes from the table, and the eight-digit
// publicationDate is split into year, month and day. Source, id and title are each required.
TEST(OmicsdiMapper, BuildsTheRepositoryPage) {
  Dataset full = Dataset::new_("Breast cancer proteome", "https://www.omicsdi.org/dataset/pride/PXD000001");
  full.description = "Tumour tissue.";
  full.publisher = "PRIDE";
  full.updated = "2012-03-07";

  Dataset unknown = Dataset::new_("New", "https://www.omicsdi.org/dataset/some_new_repo/X-1");
  unknown.publisher = "some new repo";

  expect_mapped(omicsdi_to_dataset, {
      {"every field",
       R"({"source": "pride", "id": "PXD000001", "title": "Breast cancer proteome", "description": "Tumour tissue.",
           "publicationDate": "20120307", "keywords": ["cancer"]})",
       full},
      {"a repository outside the table", R"({"source": "some_new_repo", "id": "X-1", "title": "New"})", unknown},
      {"no source", R"({"id": "PXD1", "title": "T"})", std::nullopt},
      {"no id", R"({"source": "pride", "title": "T"})", std::nullopt},
      {"no title", R"({"source": "pride", "id": "PXD1"})", std::nullopt},
  });
}

// A missing datasets member is a shape failure, while a null one gives no records.
TEST(OmicsdiSearch, NeedsDatasetsAndStopsAtTheBound) {
  AdapterHarness missing;
  missing.push_json(json{{"count", 0}});
  EXPECT_EQ(search_omicsdi(missing.ctx(), "x", 10).error(), FetchError::shape("no datasets array"));

  AdapterHarness null_datasets;
  null_datasets.push_json(json{{"datasets", nullptr}});
  EXPECT_TRUE(search_omicsdi(null_datasets.ctx(), "x", 10)->empty());

  AdapterHarness bound;
  bound.push_json(json::parse(R"({"datasets": [{"source": "geo", "id": "1", "title": "a"},
      {"id": "2", "title": "skipped"}, {"source": "geo", "id": "3", "title": "b"},
      {"source": "geo", "id": "4", "title": "c"}]})"));
  // The entry without a source is skipped and does not use up the count, so a count of 2 returns
  // "a" and "b".
  EXPECT_EQ(titles_of(*search_omicsdi(bound.ctx(), "x", 2)), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace vlk
