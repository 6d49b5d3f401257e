/*
 * Builds the compile-time source table. Each row starts from row(), which fills the default
 * optional fields. The keyed, uncached, opt_in and noticed wrappers then adjust single fields of
 * that row. The row's kind comes from a kind constructor, which either wraps an adapter function
 * or points at a named family configuration defined here. The ids are copied into a parallel array
 * and checked for duplicates at compile time. The exported span, id list, lookup and index
 * functions all read this one static array in its declared order.
 */
#include "sources/registry.hpp"

#include <array>
#include <iterator>

#include "sources/arcgis.hpp"
#include "sources/aws.hpp"
#include "sources/cellxgene.hpp"
#include "sources/census.hpp"
#include "sources/cern.hpp"
#include "sources/cessda.hpp"
#include "sources/cmr.hpp"
#include "sources/dandi.hpp"
#include "sources/datacite.hpp"
#include "sources/datacommons.hpp"
#include "sources/datagov.hpp"
#include "sources/dataone.hpp"
#include "sources/dbnomics.hpp"
#include "sources/earth_engine.hpp"
#include "sources/europa.hpp"
#include "sources/eurostat.hpp"
#include "sources/figshare.hpp"
#include "sources/fiscal_data.hpp"
#include "sources/fred.hpp"
#include "sources/gbif.hpp"
#include "sources/geo.hpp"
#include "sources/github.hpp"
#include "sources/google.hpp"
#include "sources/huggingface.hpp"
#include "sources/kaggle.hpp"
#include "sources/materials_project.hpp"
#include "sources/mendeley.hpp"
#include "sources/modelscope.hpp"
#include "sources/ncei.hpp"
#include "sources/nomad.hpp"
#include "sources/omicsdi.hpp"
#include "sources/openaire.hpp"
#include "sources/opendatasoft.hpp"
#include "sources/openml.hpp"
#include "sources/openneuro.hpp"
#include "sources/osf.hpp"
#include "sources/owid.hpp"
#include "sources/pangaea.hpp"
#include "sources/physionet.hpp"
#include "sources/roboflow.hpp"
#include "sources/sdmx_landing.hpp"
#include "sources/synapse.hpp"
#include "sources/tfds.hpp"
#include "sources/uci.hpp"
#include "sources/who.hpp"
#include "sources/worldbank.hpp"
#include "sources/zenodo.hpp"

namespace vlk {

namespace {

// ---- family configuration records (each belongs to exactly one row) ----

constexpr CkanPortal CKAN_B2FIND{"https://b2find.eudat.eu/api/3/action", "https://b2find.eudat.eu/dataset/", false};
// A CKAN portal pairs its action API base with the prefix of its dataset pages. Among these
// portals, only Open Canada sets the third field to true. These configs are named namespace-scope
// objects because ckan() stores their address in the row.
constexpr CkanPortal CKAN_DATA_GOV_UK{"https://ckan.publishing.service.gov.uk/api/action",
                                      "https://www.data.gov.uk/dataset/", false};
constexpr CkanPortal CKAN_OPEN_CANADA{"https://open.canada.ca/data/api/action", "https://open.canada.ca/data/en/dataset/",
                                      true};
constexpr CkanPortal CKAN_DATA_GOV_AU{"https://data.gov.au/data/api/3/action", "https://data.gov.au/data/dataset/", false};
// The portal documents its CKAN API under "/ckan" on its main host.
constexpr CkanPortal CKAN_GOVDATA{"https://www.govdata.de/ckan/api/3/action", "https://www.govdata.de/suche/daten/",
                                  false};
// Like each family config below, this is referenced by exactly one row through ckan(), ebi(),
// stac() or sdmx().
constexpr CkanPortal CKAN_HDX{"https://data.humdata.org/api/3/action", "https://data.humdata.org/dataset/", false};

// An EbiDomain gives the domain name used with EBI Search and the prefix of that domain's study
// pages. The two rows share EBI_DOCS but differ only here.
constexpr EbiDomain EBI_ARRAYEXPRESS{"biostudies-arrayexpress", "https://www.ebi.ac.uk/biostudies/arrayexpress/studies/"};
constexpr EbiDomain EBI_BIOSTUDIES{"biostudies-other", "https://www.ebi.ac.uk/biostudies/studies/"};

// A StacCatalog gives the collections endpoint, a provider name and an optional third URL.
constexpr StacCatalog STAC_PLANETARY_COMPUTER{"https://planetarycomputer.microsoft.com/api/stac/v1/collections",
                                              "Microsoft Planetary Computer",
                                              "https://planetarycomputer.microsoft.com/dataset/"};
// Earth Search is the one catalog that leaves the optional third URL empty.
constexpr StacCatalog STAC_EARTH_SEARCH{"https://earth-search.aws.element84.com/v1/collections", "Element 84",
                                        std::nullopt};
constexpr StacCatalog STAC_COPERNICUS_DATASPACE{"https://stac.dataspace.copernicus.eu/v1/collections",
                                                "Copernicus Data Space Ecosystem",
                                                "https://browser.stac.dataspace.copernicus.eu/collections/"};
constexpr StacCatalog STAC_COPERNICUS_CDS{"https://cds.climate.copernicus.eu/api/catalogue/v1/collections",
                                          "Copernicus Climate Change Service",
                                          "https://cds.climate.copernicus.eu/datasets/"};

// Each SDMX agency pairs its dataflow endpoint and display name with its own landing function from
// sdmx_landing.hpp. Agencies use different API paths, such as /api/v2/structure, /rest and
// /service, so the endpoint is given whole rather than built from a base.
constexpr SdmxAgency SDMX_IMF{"https://api.imf.org/external/sdmx/2.1/dataflow", "International Monetary Fund",
                              imf_landing};
constexpr SdmxAgency SDMX_OECD{"https://sdmx.oecd.org/public/rest/dataflow/all", "OECD", oecd_landing};
constexpr SdmxAgency SDMX_ECB{"https://data-api.ecb.europa.eu/service/dataflow", "European Central Bank", ecb_landing};
constexpr SdmxAgency SDMX_BIS{"https://stats.bis.org/api/v2/structure/dataflow", "Bank for International Settlements",
                              bis_landing};
constexpr SdmxAgency SDMX_ILO{"https://sdmx.ilo.org/rest/dataflow", "International Labour Organization", ilo_landing};
constexpr SdmxAgency SDMX_UNDATA{"https://data.un.org/ws/rest/dataflow", "United Nations Statistics Division",
                                 undata_landing};
constexpr SdmxAgency SDMX_BUNDESBANK{"https://api.statistiken.bundesbank.de/rest/metadata/dataflow/BBK",
                                     "Deutsche Bundesbank", bundesbank_landing};

// ---- row builders ----

// A row without a key, whose answers may be cached, without note or notice.
constexpr SourceSpec row(SourceKind kind, std::string_view id, std::string_view name, std::string_view protocol,
                         std::string_view docs, Category category) {
  // Positional fields follow SourceSpec's declared order: opt_in and notice are empty,
  // KeySlot::Huggingface is paired with KeyNeed::None, and cache_answers is true. With
  // KeyNeed::None, needs_key is false whatever the slot holds.
  return SourceSpec{kind, id, name, protocol, docs, std::nullopt, std::nullopt, KeySlot::Huggingface, KeyNeed::None, true,
                    category};
}

// The need and the slot are set together, so a row never gets a key need without a slot. Example:
// the Roboflow row gets Required and KeySlot::Roboflow. search_roboflow asks required_key for that
// same slot, and needs_key(row) reports true.
constexpr SourceSpec keyed(SourceSpec spec, KeyNeed need, KeySlot slot) {
  spec.key_need = need;
  spec.key_slot = slot;
  return spec;
}

// This is only effective for live kinds. uses_answers_cache also requires a non-catalog kind, so a
// Listed, Stac or Sdmx row is never answer-cached either way.
constexpr SourceSpec uncached(SourceSpec spec) {
  spec.cache_answers = false;
  return spec;
}

// The note is kept as the row's opt_in text. Each wrapper takes the spec by value and returns the
// changed copy, so wrappers nest in any order inside the constexpr array.
constexpr SourceSpec opt_in(SourceSpec spec, std::string_view note) {
  spec.opt_in = note;
  return spec;
}

// The notice text is stored as given. In the table, only the FRED and Census rows are wrapped with
// noticed.
constexpr SourceSpec noticed(SourceSpec spec, std::string_view notice) {
  spec.notice = notice;
  return spec;
}

// std::in_place_index picks alternative 0 explicitly, so the kind tag is Search whatever type the
// function pointer might also convert to.
constexpr SourceKind search(SearchFn fn) { return SourceKind{std::in_place_index<0>, fn}; }
// Alternative 1, KindTag::Listed, makes is_catalog_kind true. Such a source is downloaded whole
// and searched locally instead of being asked per query.
constexpr SourceKind whole_listing(ListFn fn) { return SourceKind{std::in_place_index<1>, fn}; }
// Only the address of the named constexpr config is stored, so the row points at static storage
// that lasts for the whole program. This keeps SourceSpec trivially destructible.
constexpr SourceKind ckan(const CkanPortal& portal) { return SourceKind{&portal}; }
// Dataverse, NADA and Socrata rows hold their small site struct by value around a base URL.
// Because those literals have static storage, the string_view stays valid.
constexpr SourceKind dataverse(std::string_view base) { return SourceKind{DataverseSite{base}}; }
constexpr SourceKind nada(std::string_view base) { return SourceKind{NadaCatalog{base}}; }
constexpr SourceKind socrata(std::string_view base) { return SourceKind{SocrataDiscovery{base}}; }
// Like ckan(), the EBI, STAC and SDMX constructors store a pointer to one of the named configs
// above. Each maps to its own variant alternative: EbiSearch, Stac or Sdmx.
constexpr SourceKind ebi(const EbiDomain& domain) { return SourceKind{&domain}; }
constexpr SourceKind stac(const StacCatalog& catalog) { return SourceKind{&catalog}; }
constexpr SourceKind sdmx(const SdmxAgency& agency) { return SourceKind{&agency}; }

// This docs link is shared by every row of its family, so all five Dataverse rows point at one
// guide. NADA_DOCS, SOCRATA_DOCS and EBI_DOCS follow the same pattern.
constexpr std::string_view DATAVERSE_DOCS = "https://guides.dataverse.org/en/latest/api/search.html";
constexpr std::string_view NADA_DOCS = "https://ihsn.github.io/nada-api-redoc/catalog-admin/";
constexpr std::string_view SOCRATA_DOCS = "https://dev.socrata.com/docs/other/discovery";
constexpr std::string_view EBI_DOCS = "https://www.ebi.ac.uk/ebisearch/documentation/rest-api";

constexpr std::string_view FRED_NOTICE =
    "This product uses the FRED\u00ae API but is not endorsed or certified by the Federal Reserve Bank of St. Louis. "
    "Using it means agreeing to the FRED\u00ae API Terms of Use: https://fred.stlouisfed.org/docs/api/terms_of_use.html";
// Attached only to the Census row, which is a listed (catalog) source with no key.
constexpr std::string_view CENSUS_NOTICE =
    "This product uses the Census Bureau Data API but is not endorsed or certified by the Census Bureau.";

using C = Category;

// The array order is the registry order, and SOURCE_IDS, source_index and find_source all follow
// it. Nested wrappers read inside out. For example, the Kaggle row is built by row(), given an
// optional Kaggle key by keyed(), then marked uncached. The FRED row is keyed as Required and then
// given FRED_NOTICE. Rows built with whole_listing, stac or sdmx are catalog sources, so their
// cache_answers value has no effect.
constexpr SourceSpec SOURCE_ROWS[] = {
    row(search(search_datacite), "datacite", "DataCite", "DataCite REST", "https://support.datacite.org/docs/api",
        C::Aggregator),
    row(search(search_openaire), "openaire", "OpenAIRE Graph", "OpenAIRE Graph",
        "https://graph.openaire.eu/docs/apis/graph-api/", C::Aggregator),
    opt_in(row(search(search_google), "google", "Google Dataset Search", "results page data",
               "https://developers.google.com/search/docs/appearance/structured-data/dataset", C::Aggregator),
           "it has no API, so velkaris reads its results page"),
    row(ckan(CKAN_B2FIND), "b2find", "EUDAT B2FIND", "CKAN",
        "https://github.com/EUDAT-Training/B2FIND-Training/blob/master/05.a-search-API.md", C::Aggregator),
    keyed(row(search(search_huggingface), "huggingface", "Hugging Face Hub", "Hub API",
              "https://huggingface.co/docs/hub/api", C::MachineLearning),
          KeyNeed::Optional, KeySlot::Huggingface),
    uncached(keyed(row(search(search_kaggle), "kaggle", "Kaggle", "Kaggle API", "https://www.kaggle.com/docs/api",
                       C::MachineLearning),
                   KeyNeed::Optional, KeySlot::Kaggle)),
    row(whole_listing(list_openml), "openml", "OpenML", "OpenML REST, listed", "https://docs.openml.org/contributing/clients/Rest/",
        C::MachineLearning),
    row(whole_listing(list_uci), "uci", "UCI Machine Learning Repository", "list endpoint",
        "https://github.com/uci-ml-repo/ucimlrepo", C::MachineLearning),
    keyed(row(search(search_roboflow), "roboflow", "Roboflow Universe", "Universe API",
              "https://docs.roboflow.com/developer/rest-api/universe-api", C::MachineLearning),
          KeyNeed::Required, KeySlot::Roboflow),
    row(search(search_modelscope), "modelscope", "ModelScope", "site API", "https://www.modelscope.cn/docs",
        C::MachineLearning),
    row(whole_listing(list_aws), "aws", "Registry of Open Data on AWS", "registry page",
        "https://github.com/awslabs/open-data-registry", C::MachineLearning),
    row(whole_listing(list_tfds), "tfds", "TensorFlow Datasets", "catalog page",
        "https://www.tensorflow.org/datasets/catalog/overview", C::MachineLearning),
    keyed(row(search(search_github), "github", "GitHub (topic:dataset)", "GitHub search",
              "https://docs.github.com/en/rest/search/search#search-repositories", C::Code),
          KeyNeed::Optional, KeySlot::Github),
    row(search(search_zenodo), "zenodo", "Zenodo", "InvenioRDM", "https://developers.zenodo.org/", C::Research),
    row(search(search_figshare), "figshare", "Figshare", "Figshare", "https://docs.figshare.com/", C::Research),
    row(dataverse("https://dataverse.harvard.edu"), "harvard-dataverse", "Harvard Dataverse", "Dataverse",
        DATAVERSE_DOCS, C::Research),
    row(dataverse("https://borealisdata.ca"), "borealis", "Borealis (Canada)", "Dataverse", DATAVERSE_DOCS,
        C::Research),
    row(dataverse("https://entrepot.recherche.data.gouv.fr"), "recherche-data-gouv", "Recherche Data Gouv (France)",
        "Dataverse", DATAVERSE_DOCS, C::Research),
    row(dataverse("https://dataverse.nl"), "dataverse-nl", "DataverseNL", "Dataverse", DATAVERSE_DOCS, C::Research),
    row(dataverse("https://dataverse.no"), "dataverse-no", "DataverseNO", "Dataverse", DATAVERSE_DOCS, C::Research),
    row(search(search_osf), "osf", "OSF (via SHARE)", "SHARE trove", "https://share.osf.io/trove/docs", C::Research),
    opt_in(row(search(search_mendeley), "mendeley", "Mendeley Data", "site search API",
               "https://data.mendeley.com/api/docs/", C::Research),
           "its terms bar automated access without written permission"),
    row(search(search_europa), "europa", "data.europa.eu", "DCAT-AP (piveau)",
        "https://dataeuropa.gitlab.io/data-provider-manual/api-documentation/", C::Government),
    keyed(row(search(search_datagov), "datagov", "Data.gov", "Data.gov Catalog API",
              "https://resources.data.gov/catalog-api/", C::Government),
          KeyNeed::Optional, KeySlot::Datagov),
    row(ckan(CKAN_DATA_GOV_UK), "data-gov-uk", "data.gov.uk", "CKAN",
        "https://guidance.data.gov.uk/get_data/api_documentation/", C::Government),
    row(ckan(CKAN_OPEN_CANADA), "open-canada", "Open Government Canada", "CKAN", "https://open.canada.ca/en/working-data",
        C::Government),
    row(ckan(CKAN_DATA_GOV_AU), "data-gov-au", "data.gov.au", "CKAN", "https://data.gov.au/", C::Government),
    row(ckan(CKAN_GOVDATA), "govdata", "GovData (Germany)", "CKAN", "https://www.govdata.de/de/web/guest/schnittstellen",
        C::Government),
    row(ckan(CKAN_HDX), "hdx", "Humanitarian Data Exchange", "CKAN",
        "https://un-ocha-centre-for-humanitarian.gitbook.io/hdx-docs/", C::Government),
    row(socrata("https://api.us.socrata.com"), "socrata", "Socrata portals (US)", "Socrata Discovery", SOCRATA_DOCS,
        C::Government),
    row(socrata("https://api.eu.socrata.com"), "socrata-eu", "Socrata portals (EU)", "Socrata Discovery", SOCRATA_DOCS,
        C::Government),
    row(search(search_opendatasoft), "opendatasoft", "OpenDataSoft hub", "OpenDataSoft Explore",
        "https://help.opendatasoft.com/apis/ods-explore-v2/explore_v2.1.html", C::Government),
    row(search(search_arcgis), "arcgis", "ArcGIS Hub", "OGC API Records", "https://hub.arcgis.com/api/search/definition/",
        C::Government),
    row(search(search_dbnomics), "dbnomics", "DBnomics", "DBnomics", "https://db.nomics.world/docs/web-api/",
        C::Economics),
    row(whole_listing(list_worldbank), "worldbank", "World Bank indicators", "World Bank API, listed",
        "https://datahelpdesk.worldbank.org/knowledgebase/articles/898581-api-basic-call-structures", C::Economics),
    row(nada("https://microdata.worldbank.org/index.php"), "worldbank-microdata", "World Bank Microdata Library", "NADA",
        NADA_DOCS, C::Economics),
    row(nada("https://catalog.ihsn.org/index.php"), "ihsn", "IHSN survey catalog", "NADA", NADA_DOCS, C::Statistics),
    row(nada("https://microdata.fao.org/index.php"), "fao-microdata", "FAO Microdata", "NADA", NADA_DOCS,
        C::Statistics),
    row(nada("https://microdata.unhcr.org/index.php"), "unhcr-microdata", "UNHCR Microdata Library", "NADA", NADA_DOCS,
        C::Statistics),
    row(sdmx(SDMX_IMF), "imf", "IMF", "SDMX", "https://data.imf.org/api/documentation", C::Economics),
    row(sdmx(SDMX_OECD), "oecd", "OECD", "SDMX",
        "https://www.oecd.org/en/data/insights/data-explainers/2024/09/api.html", C::Economics),
    row(sdmx(SDMX_ECB), "ecb", "European Central Bank", "SDMX", "https://data.ecb.europa.eu/help/api/data", C::Finance),
    row(whole_listing(list_eurostat), "eurostat", "Eurostat", "Eurostat table of contents",
        "https://ec.europa.eu/eurostat/web/user-guides/data-browser/api-data-access/api-detailed-guidelines/"
        "catalogue-api/toc",
        C::Statistics),
    row(sdmx(SDMX_BIS), "bis", "Bank for International Settlements", "SDMX",
        "https://www.bis.org/statistics/sdmx_techspec.htm", C::Finance),
    row(sdmx(SDMX_ILO), "ilo", "ILOSTAT", "SDMX", "https://webapps.ilo.org/ilostat-files/Documents/SDMX_User_Guide.pdf",
        C::Economics),
    row(sdmx(SDMX_UNDATA), "undata", "UNdata", "SDMX", "https://data.un.org/Host.aspx?Content=API", C::Statistics),
    keyed(row(search(search_datacommons), "datacommons", "Data Commons", "Data Commons REST v2",
              "https://docs.datacommons.org/api/rest/v2/resolve", C::Statistics),
          KeyNeed::Required, KeySlot::Datacommons),
    row(search(search_owid), "owid", "Our World in Data", "Search API",
        "https://docs.owid.io/projects/etl/api/search-api/", C::Statistics),
    noticed(keyed(row(search(search_fred), "fred", "FRED", "FRED API", "https://fred.stlouisfed.org/docs/api/fred/",
                      C::Finance),
                  KeyNeed::Required, KeySlot::Fred),
            FRED_NOTICE),
    row(sdmx(SDMX_BUNDESBANK), "bundesbank", "Deutsche Bundesbank", "SDMX",
        "https://www.bundesbank.de/en/statistics/time-series-databases/help-for-sdmx-web-service/"
        "web-service-interface-data",
        C::Finance),
    row(whole_listing(list_fiscal_data), "fiscal-data", "U.S. Treasury Fiscal Data", "Fiscal Data API, listed",
        "https://fiscaldata.treasury.gov/api-documentation/", C::Finance),
    noticed(row(whole_listing(list_census), "census", "U.S. Census Bureau API", "DCAT data.json, listed",
                "https://www.census.gov/data/developers.html", C::Statistics),
            CENSUS_NOTICE),
    row(whole_listing(list_who), "who", "WHO Global Health Observatory", "OData, listed",
        "https://www.who.int/data/gho/info/gho-odata-api", C::Statistics),
    row(search(search_cmr), "cmr", "NASA Earthdata (CMR)", "CMR search",
        "https://cmr.earthdata.nasa.gov/search/site/docs/search/api.html", C::Geospatial),
    row(stac(STAC_PLANETARY_COMPUTER), "planetary-computer", "Microsoft Planetary Computer", "STAC",
        "https://planetarycomputer.microsoft.com/docs/reference/stac/", C::Geospatial),
    row(stac(STAC_EARTH_SEARCH), "earth-search", "Earth Search (AWS)", "STAC", "https://github.com/Element84/earth-search",
        C::Geospatial),
    row(stac(STAC_COPERNICUS_DATASPACE), "copernicus-dataspace", "Copernicus Data Space", "STAC",
        "https://documentation.dataspace.copernicus.eu/APIs/STAC.html", C::Geospatial),
    row(stac(STAC_COPERNICUS_CDS), "copernicus-cds", "Copernicus Climate Data Store", "STAC",
        "https://github.com/ecmwf-projects/cads-catalogue-api-service", C::Geospatial),
    row(whole_listing(list_earth_engine), "earth-engine", "Google Earth Engine catalog", "catalog page",
        "https://developers.google.com/earth-engine/datasets/catalog", C::Geospatial),
    row(search(search_ncei), "ncei", "NOAA NCEI", "NCEI Search Service",
        "https://www.ncei.noaa.gov/support/access-search-service-api-user-documentation", C::Geospatial),
    row(search(search_pangaea), "pangaea", "PANGAEA", "PANGAEA search",
        "https://wiki.pangaea.de/wiki/Data_Access_and_Reuse", C::Geospatial),
    row(search(search_gbif), "gbif", "GBIF", "GBIF registry", "https://techdocs.gbif.org/en/openapi/v1/registry",
        C::Ecology),
    row(search(search_dataone), "dataone", "DataONE", "DataONE Solr", "https://dataoneorg.github.io/api-documentation/",
        C::Ecology),
    keyed(row(search(search_geo), "geo", "NCBI GEO", "E-utilities", "https://www.ncbi.nlm.nih.gov/books/NBK25501/",
              C::LifeSciences),
          KeyNeed::Optional, KeySlot::Ncbi),
    row(ebi(EBI_ARRAYEXPRESS), "arrayexpress", "ArrayExpress (EBI)", "EBI Search", EBI_DOCS, C::LifeSciences),
    row(ebi(EBI_BIOSTUDIES), "biostudies", "BioStudies (EBI)", "EBI Search", EBI_DOCS, C::LifeSciences),
    row(search(search_omicsdi), "omicsdi", "OmicsDI", "OmicsDI", "https://www.omicsdi.org/help/api", C::LifeSciences),
    row(whole_listing(list_cellxgene), "cellxgene", "CZ CELLxGENE", "Curation API, listed",
        "https://api.cellxgene.cziscience.com/curation/ui/", C::LifeSciences),
    row(search(search_synapse), "synapse", "Synapse", "Synapse REST", "https://rest-docs.synapse.org/rest/",
        C::LifeSciences),
    row(whole_listing(list_openneuro), "openneuro", "OpenNeuro", "GraphQL, listed", "https://docs.openneuro.org/api",
        C::Neuroscience),
    row(search(search_dandi), "dandi", "DANDI Archive", "DANDI REST", "https://docs.dandiarchive.org", C::Neuroscience),
    row(whole_listing(list_physionet), "physionet", "PhysioNet", "project list", "https://github.com/MIT-LCP/physionet-build",
        C::Neuroscience),
    row(search(search_cern), "cern", "CERN Open Data", "Invenio", "https://opendata.cern.ch/docs/cod-search-tips",
        C::Physics),
    row(whole_listing(list_materials_project), "materials-project", "Materials Project (MPContribs)", "MPContribs, listed",
        "https://docs.mpcontribs.org/api/", C::Physics),
    row(whole_listing(list_nomad), "nomad", "NOMAD", "NOMAD API, listed",
        "https://nomad-lab.eu/prod/v1/docs/howto/programmatic/api.html", C::Physics),
    row(search(search_cessda), "cessda", "CESSDA Data Catalogue", "CESSDA", "https://api.tech.cessda.eu/",
        C::SocialScience),
};

// This count sizes SOURCE_IDS and bounds the loops below, so it always matches the table.
constexpr std::size_t ROW_COUNT = std::size(SOURCE_ROWS);

// Evaluated at compile time. Copying a string_view copies only a pointer and a length, so each id
// refers to the same literal as its row.
constexpr std::array<std::string_view, ROW_COUNT> collect_ids() {
  std::array<std::string_view, ROW_COUNT> ids{};
  for (std::size_t i = 0; i < ROW_COUNT; ++i) ids[i] = SOURCE_ROWS[i].id;
  return ids;
}

// Kept as a separate array so source_ids() can return a span of string_views without building
// anything at run time.
constexpr std::array<std::string_view, ROW_COUNT> SOURCE_IDS = collect_ids();

// Compares every pair once (i < j) at compile time, so the quadratic cost never reaches run time.
// Comparison is byte for byte, so ids that differ only in letter case count as distinct.
constexpr bool ids_are_unique() {
  for (std::size_t i = 0; i < ROW_COUNT; ++i)
    for (std::size_t j = i + 1; j < ROW_COUNT; ++j)
      if (SOURCE_IDS[i] == SOURCE_IDS[j]) return false;
  return true;
}
// A duplicate id fails the build. Otherwise find_source would quietly return only the first row
// with that id.
static_assert(ids_are_unique(), "registry ids must be unique");

}  // namespace

// Defined outside the anonymous namespace so it matches the extern declaration in registry.hpp. It
// views SOURCE_ROWS directly, so its data() is the base address that source_index measures from.
constexpr std::span<const SourceSpec> SOURCE_REGISTRY{SOURCE_ROWS};

// Returns a view into the static id array, with no allocation. The span stays valid for the life
// of the program.
std::span<const std::string_view> source_ids() { return SOURCE_IDS; }

// A linear scan in registry order. It returns a pointer into the static table, which callers may
// keep. An empty or unknown id gives nullptr.
const SourceSpec* find_source(std::string_view id) {
  for (const auto& spec : SOURCE_REGISTRY)
    if (spec.id == id) return &spec;
  return nullptr;
}

// Computed as a pointer difference from the table base. Example: the "openaire" row is the second
// element, so the result is 1. The argument must be an element of SOURCE_REGISTRY, such as one
// reached through find_source, because a copy has its own address.
std::size_t source_index(const SourceSpec& spec) { return static_cast<std::size_t>(&spec - SOURCE_REGISTRY.data()); }

}  // namespace vlk
