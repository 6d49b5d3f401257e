/*
 * Tests ask_live_source over SOURCE_REGISTRY. Each family row (CKAN, Dataverse, NADA, Socrata, EBI
 * Search) must send one request to the address built from its own configuration and return what
 * that family's reader gives. A family failure comes back unchanged, and catalog rows are refused
 * before any request. CtxHolder gives each test a fake net and the objects an AdapterCtx is built
 * from.
 */
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sources/ask.hpp"
#include "support/fake_transport.hpp"

namespace vlk {
namespace {

using testing_support::make_fake_net;
using testing_support::ok;

// ctx is built from the members above it, and members are initialized in declaration order, so ctx
// must stay declared last.
struct CtxHolder {
  testing_support::FakeNet net = make_fake_net();
  Credentials credentials;
  std::filesystem::path cache_dir = "/nonexistent/cache";
  std::atomic<bool> stop{false};
  AdapterCtx ctx{net.agent, credentials, cache_dir, stop, false};
};

// Where the family request of a row must go, up to the query string.
std::string expected_address(const SourceSpec& row) {
  // Any other kind returns a marker no sent URL starts with, so the test fails if such a row is
  // reached.
  switch (kind_tag(row.kind)) {
    case KindTag::Ckan:
      return std::string(std::get<const CkanPortal*>(row.kind)->api_base) + "/package_search?";
    case KindTag::Dataverse:
      return std::string(std::get<DataverseSite>(row.kind).base) + "/api/search?";
    case KindTag::Nada:
      return std::string(std::get<NadaCatalog>(row.kind).base) + "/api/catalog/search?";
    case KindTag::Socrata:
      return std::string(std::get<SocrataDiscovery>(row.kind).base) + "/api/catalog/v1?";
    case KindTag::EbiSearch:
      return "https://www.ebi.ac.uk/ebisearch/ws/rest/" + std::string(std::get<const EbiDomain*>(row.kind)->domain) +
             "?";
    default:
      return "(not a family row)";
  }
}

// An answer with the right shape for each of the five families at once.
constexpr const char* EMPTY_FOR_EVERY_FAMILY =
    R"({"success": true, "result": {"results": [], "rows": []}, "data": {"items": []}, "results": [], "entries": []})";

// Catalog and Search rows are skipped. Each family row gets a fresh holder and one queued answer,
// and must send exactly one request that starts with its address, carries the encoded query and
// contains "=4". The registry is expected to hold nineteen family rows, so adding or removing one
// means changing this total.
TEST(FamilySearch, AsksEachFamilyRowAtItsOwnAddress) {
  std::size_t family_rows = 0;
  for (const SourceSpec& row : SOURCE_REGISTRY) {
    if (is_catalog_source(row) || kind_tag(row.kind) == KindTag::Search) continue;
    ++family_rows;
    SCOPED_TRACE(row.id);
    CtxHolder holder;
    holder.net.transport->push(ok(EMPTY_FOR_EVERY_FAMILY));
    const auto records = ask_live_source(row, holder.ctx, "air quality", 4);
    ASSERT_TRUE(records.has_value()) << records.error().fmt();
    EXPECT_TRUE(records->empty());
    const auto sent = holder.net.transport->requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].url.starts_with(expected_address(row))) << sent[0].url;
    EXPECT_NE(sent[0].url.find("air%20quality"), std::string::npos) << sent[0].url;
    EXPECT_NE(sent[0].url.find("=4"), std::string::npos) << sent[0].url;
  }
  EXPECT_EQ(family_rows, 19u);
}

// open-canada is bilingual: the organization title keeps its first part and the URL uses the
// /data/en/dataset/ prefix.
TEST(FamilySearch, UsesTheRowsOwnConfiguration) {
  CtxHolder holder;
  holder.net.transport->push(ok(R"({"success": true, "result": {"results": [
      {"name": "aqhi", "title": "Air Quality",
       "organization": {"title": "Environment Canada | Environnement Canada"}}]}})"));
  const auto canada = ask_live_source(*find_source("open-canada"), holder.ctx, "air", 10);
  ASSERT_TRUE(canada.has_value()) << canada.error().fmt();
  ASSERT_EQ(canada->size(), 1u);
  EXPECT_EQ((*canada)[0].url, "https://open.canada.ca/data/en/dataset/aqhi");
  EXPECT_EQ((*canada)[0].publisher, "Environment Canada");

  // For arrayexpress the acc value becomes the last part of a biostudies study URL.
  holder.net.transport->push(ok(R"({"entries": [{"acc": "E-GEOD-1", "fields": {"name": ["Arrays"]}}]})"));
  const auto arrays = ask_live_source(*find_source("arrayexpress"), holder.ctx, "arrays", 10);
  ASSERT_TRUE(arrays.has_value()) << arrays.error().fmt();
  ASSERT_EQ(arrays->size(), 1u);
  EXPECT_EQ((*arrays)[0].url, "https://www.ebi.ac.uk/biostudies/arrayexpress/studies/E-GEOD-1");
}

// A Dataverse answer with no items gives its shape error, and a transport timeout on the Socrata
// row becomes FetchError::timeout().
TEST(FamilySearch, ReturnsTheFamilyFailure) {
  CtxHolder holder;
  holder.net.transport->push(ok(R"({"data": {}})"));
  EXPECT_EQ(ask_live_source(*find_source("harvard-dataverse"), holder.ctx, "x", 10).error(),
            FetchError::shape("no data.items"));
  holder.net.transport->push(ClientError{ClientErrorKind::Timeout, "timed out"});
  EXPECT_EQ(ask_live_source(*find_source("socrata"), holder.ctx, "x", 10).error(), FetchError::timeout());
}

// All three ids must be present in the registry and refused with the same shape error; the empty
// request list shows none of them reached the transport.
TEST(AskLiveSource, RefusesACatalogRowWithoutAsking) {
  CtxHolder holder;
  for (const char* id : {"openml", "imf", "earth-search"}) {
    const SourceSpec* row = find_source(id);
    ASSERT_NE(row, nullptr) << id;
    EXPECT_EQ(ask_live_source(*row, holder.ctx, "x", 10).error(), FetchError::shape("not a live source")) << id;
  }
  EXPECT_TRUE(holder.net.transport->requests().empty());
}

}  // namespace
}  // namespace vlk
