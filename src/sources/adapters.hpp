// Entry points of the individual source adapters: one `SearchFn` or `ListFn`
// per registry row of kind Search or Listed. Each is defined in the source's
// own file under src/sources/ and bound to its row in registry.cpp.
#pragma once

#include <cstdint>
#include <string_view>

#include "sources/registry.hpp"

namespace vlk {

// Each search entry point has exactly the SearchFn shape (context, query as typed, per-source
// count), so its address can be stored in a registry row's kind. It is reached only through
// ask_live_source, which passes the query and count through unchanged.
DatasetsOrError search_datacite(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_openaire(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_google(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_huggingface(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_kaggle(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_roboflow(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_modelscope(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_github(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_zenodo(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_figshare(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_osf(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_mendeley(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_europa(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_datagov(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_opendatasoft(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
// ArcGIS Hub sends a single request and uses the count both as the request's limit and as the
// mapping bound. An answer without a "/features" place fails as Shape "no features array".
DatasetsOrError search_arcgis(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_dbnomics(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_datacommons(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_owid(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_fred(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_cmr(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_ncei(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_pangaea(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_gbif(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_dataone(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_geo(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_omicsdi(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_synapse(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_dandi(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_cern(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError search_cessda(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

// Each listing entry point has the ListFn shape and takes only the context. download_listing calls
// it and turns an empty successful result into Shape "the catalog came back empty", so no listing
// reaches the caller as an empty success.
DatasetsOrError list_openml(const AdapterCtx& ctx);
DatasetsOrError list_uci(const AdapterCtx& ctx);
// The AWS listing downloads one HTML page and fails as Shape on its own when no dataset block
// parses, before the empty-catalog check is reached.
DatasetsOrError list_aws(const AdapterCtx& ctx);
DatasetsOrError list_tfds(const AdapterCtx& ctx);
DatasetsOrError list_worldbank(const AdapterCtx& ctx);
DatasetsOrError list_eurostat(const AdapterCtx& ctx);
DatasetsOrError list_fiscal_data(const AdapterCtx& ctx);
DatasetsOrError list_census(const AdapterCtx& ctx);
DatasetsOrError list_who(const AdapterCtx& ctx);
DatasetsOrError list_earth_engine(const AdapterCtx& ctx);
DatasetsOrError list_cellxgene(const AdapterCtx& ctx);
DatasetsOrError list_openneuro(const AdapterCtx& ctx);
DatasetsOrError list_physionet(const AdapterCtx& ctx);
DatasetsOrError list_materials_project(const AdapterCtx& ctx);
DatasetsOrError list_nomad(const AdapterCtx& ctx);

}  // namespace vlk
