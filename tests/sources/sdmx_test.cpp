/*
 * Tests reading SDMX-ML structure messages into dataflows and turning dataflows into Dataset
 * records. The helpers build a message from dataflow fragments, so each case changes only the part
 * under test. parse_sdmx_structure returns either a list of SdmxDataflow or a shape error.
 * dataflows_to_datasets applies an agency's landing rule and drops flows that have no landing
 * page. fetch_sdmx_catalog sends one request through a fake transport and parses the answer.
 * Covered in turn: name choice, reference decoding, dates from annotations, which flows are kept,
 * malformed input, entity handling, and the download path.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sources/ask.hpp"
#include "sources/catalogs/sdmx.hpp"
#include "sources/catalogs/sdmx_reader.hpp"
#include "net/send.hpp"
#include "sources/sdmx_landing.hpp"
#include "support/fake_transport.hpp"

namespace vlk {
namespace {

using testing_support::make_fake_net;
using testing_support::ok;

// A structure message around `flows`, with the namespace prefixes the
// agencies use.
std::string message(const std::string& flows) {
  // The message declares the three namespace prefixes and includes a header with its own ID
  // element, which the parser must pass over.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<mes:Structure xmlns:mes="http://www.sdmx.org/resources/sdmxml/schemas/v2_1/message"
    xmlns:str="http://www.sdmx.org/resources/sdmxml/schemas/v2_1/structure"
    xmlns:com="http://www.sdmx.org/resources/sdmxml/schemas/v2_1/common">
  <mes:Header><mes:ID>IREF1</mes:ID></mes:Header>
  <mes:Structures><str:Dataflows>)" +
         flows + R"(</str:Dataflows></mes:Structures>
</mes:Structure>)";
}

// The default attributes give id GDP and agency IMF, so a case with no usable name reads back GDP
// as its title.
std::string flow(const std::string& inner, const std::string& attributes = R"(id="GDP" agencyID="IMF")") {
  return "<str:Dataflow " + attributes + " version=\"1.0\">" + inner + "</str:Dataflow>";
}

std::string annotation(const std::string& title, const std::string& type) {
  std::string out = "<com:Annotations><com:Annotation>";
  // An empty title leaves out the AnnotationTitle element entirely, which the replacement cases
  // rely on.
  if (!title.empty()) out += "<com:AnnotationTitle>" + title + "</com:AnnotationTitle>";
  out += "<com:AnnotationType>" + type + "</com:AnnotationType></com:Annotation></com:Annotations>";
  return out;
}

// On a parse failure or a count other than one, the failure is recorded and a default dataflow is
// returned. The caller's EXPECT then fails instead of the test crashing.
SdmxDataflow only_flow(const std::string& xml) {
  auto flows = parse_sdmx_structure(xml);
  EXPECT_TRUE(flows.has_value()) << flows.error().fmt();
  if (!flows || flows->size() != 1) {
    ADD_FAILURE() << "expected one dataflow";
    return {};
  }
  return flows->front();
}

// Only the exact tag "en" counts as English, whatever its position. "EN" and "en-GB" are other
// languages. Among other languages the first wins, yet of two untagged names the last wins. Blank
// names are skipped, and with no usable name the id is used.
TEST(SdmxNames, LanguageAndBlankRules) {
  const struct {
    const char* name;
    std::string inner;
    std::string title;
  } cases[] = {
      {"English after French", R"(<com:Name xml:lang="fr">PIB</com:Name><com:Name xml:lang="en">GDP</com:Name>)", "GDP"},
      {"English before French", R"(<com:Name xml:lang="en">GDP</com:Name><com:Name xml:lang="fr">PIB</com:Name>)", "GDP"},
      {"first of two other languages", R"(<com:Name xml:lang="de">BIP</com:Name><com:Name xml:lang="fr">PIB</com:Name>)",
       "BIP"},
      {"last of two untagged", R"(<com:Name>One</com:Name><com:Name>Two</com:Name>)", "Two"},
      {"capital EN is another language", R"(<com:Name xml:lang="EN">Caps</com:Name><com:Name xml:lang="de">BIP</com:Name>)",
       "Caps"},
      {"regional English is another language",
       R"(<com:Name xml:lang="de">BIP</com:Name><com:Name xml:lang="en-GB">GDP</com:Name>)", "BIP"},
      {"blank English ignored", R"(<com:Name xml:lang="de">BIP</com:Name><com:Name xml:lang="en">   </com:Name>)", "BIP"},
      {"only a blank name: the id", R"(<com:Name xml:lang="en"> 	 </com:Name>)", "GDP"},
      {"no name: the id", "", "GDP"},
      {"self-closing name: the id", R"(<com:Name xml:lang="en"/>)", "GDP"},
      {"trimmed", "<com:Name>\n  Gross domestic product \n</com:Name>", "Gross domestic product"},
      {"any lang prefix", R"(<com:Name other:lang="fr" xmlns:other="urn:x">PIB</com:Name><com:Name>GDP</com:Name>)", "GDP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(only_flow(message(flow(c.inner))).name, c.title);
  }
}

// Character references are decoded, CDATA is taken literally, and comments are dropped. Tabs, line
// ends and the invisible character each become one space.
TEST(SdmxTexts, ReferencesAreDecodedAndCdataIsText) {
  const struct {
    const char* name;
    std::string inner;
    std::string title;
  } cases[] = {
      {"predefined entities", "<com:Name>R&amp;D &lt;total&gt; &quot;x&quot; &apos;y&apos;</com:Name>",
       "R&D <total> \"x\" 'y'"},
      {"decimal reference", "<com:Name>Donn&#233;es</com:Name>", "Donn\u00e9es"},
      {"hexadecimal reference", "<com:Name>Women&#x2019;s work</com:Name>", "Women\u2019s work"},
      {"reference to a tab or an invisible character", "<com:Name>a&#9;b&#x200B;c</com:Name>", "a b c"},
      {"CDATA", "<com:Name><![CDATA[Trade & <goods>]]></com:Name>", "Trade & <goods>"},
      {"text around a comment", "<com:Name>Con<!-- x -->sumer</com:Name>", "Consumer"},
      {"line ends and other control characters", "<com:Name>a\r\nb\tc</com:Name>", "a b c"},
      // libxml2's pull reader lets overlong forms through in CDATA alone.
      {"an overlong form in CDATA", "<com:Name><![CDATA[a\xC1\x88" "b \xE0\x81\x81]]></com:Name>",
       "a\uFFFD\uFFFDb \uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(only_flow(message(flow(c.inner))).name, c.title);
  }

  // Attribute values are decoded too.
  EXPECT_EQ(only_flow(message(flow("", R"(id="A&amp;B" agencyID="X&#x2F;Y")"))).id, "A&B");
  // The same decoding applies to the agencyID attribute, where the hexadecimal reference becomes a
  // slash.
  EXPECT_EQ(only_flow(message(flow("", R"(id="A&amp;B" agencyID="X&#x2F;Y")"))).agency, "X/Y");
}

TEST(SdmxDescriptions, PresenceAndLanguage) {
  // An explicit empty Description element gives an empty string, while a self-closing one gives
  // nullopt, just like no element at all.
  EXPECT_EQ(only_flow(message(flow("<com:Description></com:Description>"))).description, "");
  EXPECT_EQ(only_flow(message(flow("<com:Description/>"))).description, std::nullopt);
  EXPECT_EQ(only_flow(message(flow(""))).description, std::nullopt);
  EXPECT_EQ(only_flow(message(flow(R"(<com:Description xml:lang="fr">Un</com:Description>)"
                                   R"(<com:Description xml:lang="en">One</com:Description>)")))
                .description,
            "One");

  // A description outside a dataflow, or a name after it closed, changes nothing.
  const auto flows = parse_sdmx_structure(
      message("<com:Name>stray</com:Name>" + flow("<com:Name>Kept</com:Name>") + "<com:Name>late</com:Name>"));
  ASSERT_TRUE(flows.has_value());
  ASSERT_EQ(flows->size(), 1u);
  EXPECT_EQ(flows->front().name, "Kept");
}

// The title is read as DD/MM/YYYY after trimming: a two-digit day from 01 to 31, a two-digit month
// from 01 to 12, and a four-digit year. It is rewritten as YYYY-MM-DD. The day is not checked
// against the month (31/02 passes), and a slash after the year is allowed where a fifth digit is
// not.
TEST(SdmxDates, LastUpdateTable) {
  const struct {
    const char* title;
    std::optional<std::string> date;
  } cases[] = {
      {"05/03/2024", "2024-03-05"},     {" 05/03/2024 ", "2024-03-05"},  {"05/03/2024/extra", "2024-03-05"},
      {"31/02/2024", "2024-02-31"},     {"5/3/2024", std::nullopt},      {"2024-03-05", std::nullopt},
      {"32/01/2024", std::nullopt},     {"01/13/2024", std::nullopt},    {"00/01/2024", std::nullopt},
      {"01/00/2024", std::nullopt},     {"01/01/24", std::nullopt},      {"01/01/20244", std::nullopt},
      {"0a/01/2024", std::nullopt},     {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(last_update_date(c.title), c.date);
    // Each title is checked both directly and inside a LAST_UPDATE annotation, so the parser must
    // use the same date rule.
    const std::string inner = "<com:Name>N</com:Name>" + annotation(c.title, "LAST_UPDATE");
    EXPECT_EQ(only_flow(message(flow(inner))).updated, c.date);
  }
}

TEST(SdmxDates, AnnotationOrderAndReplacement) {
  // Another type is ignored; a LAST_UPDATE without its own title finds the
  // title emptied by the previous annotation's end.
  EXPECT_EQ(only_flow(message(flow(annotation("05/03/2024", "NOT_IT")))).updated, std::nullopt);
  EXPECT_EQ(only_flow(message(flow(annotation("05/03/2024", "OTHER") + annotation("", "LAST_UPDATE")))).updated,
            std::nullopt);
  // The annotation type is trimmed before being compared with LAST_UPDATE.
  EXPECT_EQ(only_flow(message(flow(annotation("05/03/2024", " LAST_UPDATE ")))).updated, "2024-03-05");
  // A second LAST_UPDATE that does not read clears the first.
  EXPECT_EQ(only_flow(message(flow(annotation("05/03/2024", "LAST_UPDATE") + annotation("soon", "LAST_UPDATE"))))
                .updated,
            std::nullopt);
}

TEST(SdmxDataflows, WhichOnesAreKept) {
  // Kept: flows with a non-empty id, including one with no agency (read as empty), and both copies
  // of a repeated id. A flow with no id or an empty id is dropped, as is the self-closing EMPTY
  // flow.
  const auto flows = parse_sdmx_structure(message(
      flow("<com:Name>A</com:Name>", R"(id="A" agencyID="X")") +                 //
      flow("<com:Name>no id</com:Name>", R"(agencyID="X")") +                     //
      flow("<com:Name>empty id</com:Name>", R"(id="" agencyID="X")") +            //
      flow("<com:Name>no agency</com:Name>", R"(id="B")") +                        //
      R"(<str:Dataflow id="EMPTY" agencyID="X"/>)" +                               //
      flow("<com:Name>v1</com:Name>", R"(id="C" agencyID="X")") +                 //
      flow("<com:Name>v2</com:Name>", R"(id="C" agencyID="X")") +                 //
      // A dataflow opened inside another drops the outer one.
      R"(<str:Dataflow id="OUTER" agencyID="X"><com:Name>outer</com:Name>)" +
      flow("<com:Name>D</com:Name>", R"(id="D" agencyID="X")") + "</str:Dataflow>"));
  ASSERT_TRUE(flows.has_value()) << flows.error().fmt();
  std::vector<std::string> seen;
  for (const auto& f : *flows) seen.push_back(f.id + "/" + f.agency + "/" + f.name);
  // Each line joins id, agency and name, so the missing agency shows as an empty middle field.
  EXPECT_EQ(seen, (std::vector<std::string>{"A/X/A", "B//no agency", "C/X/v1", "C/X/v2", "D/X/D"}));
}

TEST(SdmxMalformed, LibxmlDecidesAndTheMessageQuotesNothing) {
  const std::string misspelled_root = R"(<?xml version="1.0"?>
<mes:Structure xmlns:mes="urn:m"><str:Dataflow xmlns:str="urn:s" id="SECRET_ID"/></mes:Structuer>)";
  const std::string cases[] = {
      misspelled_root,
      message(flow("<com:Name>a & b</com:Name>")),  // bare ampersand
      message(flow("<com:Name>a</com:Nam>")),       // mismatched end tag
      message(flow("<com:Name>&undeclared;</com:Name>")),
      "",
      "not xml at all",
      message("") + "<extra/>",
  };
  // Each malformed input must fail as a shape error. Its text starts with the fixed prefix and
  // quotes nothing from the input, not the misspelled tag and not any attribute value.
  for (const auto& xml : cases) {
    SCOPED_TRACE(xml.substr(0, 60));
    const auto flows = parse_sdmx_structure(xml);
    ASSERT_FALSE(flows.has_value());
    EXPECT_EQ(flows.error().kind(), FetchError::Kind::Shape);
    EXPECT_TRUE(flows.error().text().starts_with("bad SDMX-ML: ")) << flows.error().text();
    EXPECT_EQ(flows.error().text().find("Structuer"), std::string::npos);
    EXPECT_EQ(flows.error().text().find("SECRET"), std::string::npos);
  }
  // The error text gives only a description and a line and column.
  EXPECT_EQ(parse_sdmx_structure(misspelled_root).error().text(),
            "bad SDMX-ML: an end tag does not match its start tag at line 2, column 98");
}

TEST(SdmxSafety, NoExpansionNoNetworkNoDtd) {
  // An entity the message declares is not expanded: it reads as one space.
  const std::string declared = R"(<?xml version="1.0"?>
<!DOCTYPE S [<!ENTITY big "EXPANDED">]>
<S><Dataflow id="A" agencyID="X"><Name>a&big;b</Name></Dataflow></S>)";
  const auto flows = parse_sdmx_structure(declared);
  ASSERT_TRUE(flows.has_value()) << flows.error().fmt();
  // The declared entity is replaced by a single space rather than its declared text.
  EXPECT_EQ(flows->front().name, "a b");

  // An external entity or DTD is never fetched; the parse does not hang or fail on it.
  const std::string external = R"(<?xml version="1.0"?>
<!DOCTYPE S SYSTEM "http://127.0.0.1:9/never.dtd" [<!ENTITY ext SYSTEM "file:///etc/passwd">]>
<S><Dataflow id="A" agencyID="X"><Name>x&ext;y</Name></Dataflow></S>)";
  const auto external_flows = parse_sdmx_structure(external);
  ASSERT_TRUE(external_flows.has_value()) << external_flows.error().fmt();
  EXPECT_EQ(external_flows->front().name, "x y");
}

TEST(SdmxSafety, DeclaredEntitiesInAttributeValuesAreNotExpanded) {
  // Each reference in an attribute was once expanded in full, so a few bytes
  // naming a large entity made every dataflow hold megabytes; each reference
  // is one space now.
  const std::string entity(1000, 'y');
  const std::string refs = "&b;&b;&b;&b;&b;&b;&b;&b;&b;";
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE S [<!ENTITY b \"" + entity + "\">]>\n<S>";
  for (int i = 0; i < 3; ++i)
    xml += "<Dataflow id=\"A" + refs + "\" agencyID=\"" + refs + "\"><Name xml:lang=\"&b;\">n</Name></Dataflow>";
  // A reference among text and character references.
  xml += "<Dataflow id=\"X&b;Y&amp;Z\" agencyID=\"&#x41;&b;\"><Name>m</Name></Dataflow></S>";
  const auto flows = parse_sdmx_structure(xml);
  ASSERT_TRUE(flows.has_value()) << flows.error().fmt();
  ASSERT_EQ(flows->size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Nine references give nine spaces each, in the id after its literal A and in the agency
    // alike.
    EXPECT_EQ((*flows)[i].id, "A" + std::string(9, ' '));
    EXPECT_EQ((*flows)[i].agency, std::string(9, ' '));
    EXPECT_EQ((*flows)[i].name, "n");  // a language named by a reference is not English; nothing else competes
  }
  // A plain reference and a predefined one are handled side by side: the declared reference
  // becomes a space while &amp; and &#x41; are still decoded.
  EXPECT_EQ((*flows)[3].id, "X Y&Z");
  EXPECT_EQ((*flows)[3].agency, "A ");
}

TEST(SdmxReader, ByteOrderMarkAndUndeclaredPrefixesAreFine) {
  // A leading byte order mark is skipped, and undeclared prefixes do not fail the parse. A
  // dataflow with no agencyID is still kept.
  const auto flows = parse_sdmx_structure("\xEF\xBB\xBF<s:S><s:Dataflow id=\"A\"><c:Name>N</c:Name></s:Dataflow></s:S>");
  ASSERT_TRUE(flows.has_value()) << flows.error().fmt();
  EXPECT_EQ(flows->front().name, "N");
}

// ---------------------------------------------------------------- records

constexpr SdmxAgency IMF{"https://api.imf.example/dataflow", "International Monetary Fund", imf_landing};
constexpr SdmxAgency ECB{"https://ecb.example/dataflow", "European Central Bank", ecb_landing};

std::vector<std::string> urls(const std::vector<Dataset>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.url);
  return out;
}

TEST(SdmxRecords, AgencyLandingRules) {
  std::vector<SdmxDataflow> imf_flows;
  for (const char* id : {"SDG", "NA_MAIN", "NA_MAIN_X", "CPI_VINTAGE", "CPI"})
    imf_flows.push_back(SdmxDataflow{id, "IMF.STA", id, std::nullopt, std::nullopt});
  // Of the five IMF flows, SDG, NA_MAIN and CPI_VINTAGE get no landing page and are dropped. The
  // two survivors keep their input order.
  EXPECT_EQ(urls(dataflows_to_datasets(imf_flows, IMF)),
            (std::vector<std::string>{"https://data.imf.org/en/datasets/IMF.STA:NA_MAIN_X",
                                      "https://data.imf.org/en/datasets/IMF.STA:CPI"}));

  std::vector<SdmxDataflow> ecb_flows = {{"EXR", "ECB", "Exchange rates", std::nullopt, std::nullopt},
                                         {"DISS", "ECB.DISS", "Dissemination", std::nullopt, std::nullopt},
                                         {"BSI", "ECB.OTHER", "Balance sheets", std::nullopt, std::nullopt}};
  // ECB.DISS is dropped, while ECB and ECB.OTHER both get the same ECB landing form built from the
  // dataflow id.
  EXPECT_EQ(urls(dataflows_to_datasets(ecb_flows, ECB)),
            (std::vector<std::string>{"https://data.ecb.europa.eu/data/datasets/EXR/data-information",
                                      "https://data.ecb.europa.eu/data/datasets/BSI/data-information"}));
}

TEST(SdmxRecords, FieldsOfARecord) {
  std::vector<SdmxDataflow> flows = {
      {"CPI", "IMF", "Consumer <b>prices</b>", std::string("Monthly &amp; annual"), std::string("2024-03-05")},
      {"GDP", "IMF", "GDP", std::nullopt, std::nullopt},
      {"EMPTY", "IMF", "Empty description", std::string(""), std::nullopt},
  };
  // HTML is stripped from the title and references are decoded in the description. The publisher
  // comes from the agency record, and doi is left empty.
  const auto records = dataflows_to_datasets(flows, IMF);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].title, "Consumer prices");
  EXPECT_EQ(records[0].description, "Monthly & annual");
  EXPECT_EQ(records[0].publisher, "International Monetary Fund");
  EXPECT_EQ(records[0].updated, "2024-03-05");
  EXPECT_EQ(records[0].doi, std::nullopt);
  EXPECT_EQ(records[1].description, "GDP");  // the id stands in for a missing description
  // An empty description string becomes nullopt, while a missing one, in the second flow, is
  // filled from the id.
  EXPECT_EQ(records[2].description, std::nullopt);
}

// ---------------------------------------------------------------- download

TEST(SdmxDownload, AsksForStructureXmlWithTheCatalogTimeOut) {
  auto net = make_fake_net();
  net.transport->push(ok(message(flow("<com:Name>Prices</com:Name>", R"(id="CPI" agencyID="IMF.STA")"))));
  const Credentials credentials;
  const std::filesystem::path cache_dir = "/nonexistent";
  std::atomic<bool> stop{false};
  const AdapterCtx ctx{net.agent, credentials, cache_dir, stop, false};
  // One catalog fetch is one request to the agency's dataflows URL, and it asks for structure XML
  // with a 90-second timeout.
  const auto records = fetch_sdmx_catalog(IMF, ctx);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ(records->front().title, "Prices");
  const auto requests = net.transport->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].url, "https://api.imf.example/dataflow");
  EXPECT_EQ(requests[0].timeout, std::chrono::seconds(90));
  bool accept_found = false;
  for (const auto& [name, value] : requests[0].headers)
    if (name == "Accept") accept_found = value == "application/vnd.sdmx.structure+xml;version=2.1";
  EXPECT_TRUE(accept_found);
}

TEST(SdmxDownload, EmptyMessagesAndEmptyCatalogs) {
  const Credentials credentials;
  const std::filesystem::path cache_dir = "/nonexistent";
  std::atomic<bool> stop{false};

  auto net = make_fake_net();
  const AdapterCtx ctx{net.agent, credentials, cache_dir, stop, false};
  // The queued answers are used in order across the three calls below, one answer per call.
  net.transport->push(ok(message("")));
  // A well-formed message with no dataflows fails while parsing, before any landing rule runs.
  EXPECT_EQ(fetch_sdmx_catalog(IMF, ctx).error(), FetchError::shape("no Dataflow elements"));

  // Every dataflow without a landing page: the catalog comes back empty.
  net.transport->push(ok(message(flow("", R"(id="SDG" agencyID="IMF")"))));
  const SourceSpec* imf = find_source("imf");
  ASSERT_NE(imf, nullptr);
  // Through the registry, a catalog whose only flow has no landing page fails with a different
  // message from a message holding no dataflows at all.
  EXPECT_EQ(download_listing(*imf, ctx).error(), FetchError::shape("the catalog came back empty"));

  net.transport->push(ok("<broken"));
  const auto broken = fetch_sdmx_catalog(IMF, ctx);
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().text().starts_with("bad SDMX-ML: "));
}

}  // namespace
}  // namespace vlk
