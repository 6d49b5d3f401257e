#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "inspect/inspect_page.hpp"
#include "inspect/jsonld.hpp"

namespace vlk {
namespace {

using json = nlohmann::json;

std::vector<json> all_blocks(std::string_view page) {
  std::vector<json> blocks;
  std::size_t position = 0;
  while (auto block = script_blocks_next(page, &position)) blocks.push_back(std::move(*block));
  return blocks;
}

TEST(ScriptBlocks, FoundInPageOrderAndUnparsableOnesSkipped) {
  const struct {
    const char* name;
    std::string page;
    std::vector<json> blocks;
  } cases[] = {
      {"none", "<html><body>no markup</body></html>", {}},
      {"two blocks", R"(<script type="application/ld+json">{"a":1}</script><p>x</p>)"
                     R"(<script type='application/ld+json'> [2] </script>)",
       {json{{"a", 1}}, json::array({2})}},
      {"not JSON is skipped", R"(<script type="application/ld+json">{"a":</script>)"
                              R"(<script type="application/ld+json">{"b":2}</script>)",
       {json{{"b", 2}}}},
      {"two values are not one", R"(<script type="application/ld+json">{} {}</script>)", {}},
      {"entities stay undecoded", R"(<script type="application/ld+json">{"t":"a &amp; b"}</script>)",
       {json{{"t", "a &amp; b"}}}},
      {"a marker inside a block is text", R"(<script type="application/ld+json">)"
                                          R"({"encodingFormat":"application/ld+json"}</script>)"
                                          R"(<script type="application/ld+json">{"b":2}</script>)",
       {json{{"encodingFormat", "application/ld+json"}}, json{{"b", 2}}}},
      {"a marker before the > drops the first", R"(<link type="application/ld+json" )"
                                                R"(<script type="application/ld+json">{"b":2}</script>)",
       {json{{"b", 2}}}},
      {"a block runs to the first end", R"(<script type="application/ld+json">{"a":1})"
                                        R"(<script type="application/ld+json">{"b":2}</script>)",
       {}},
      {"no end at all", R"(<script type="application/ld+json">{"a":1})", {}},
      {"no > at all", R"(<script type="application/ld+json")", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(all_blocks(c.page), c.blocks) << c.name;
}

TEST(ScriptBlocks, ManyUnclosedMarkersBeforeOneEndAreWalkedOnce) {
  // Each marker once sought the ">" again, so 4 MiB of markers before one
  // ">" took many seconds (and a 64 MiB page, the largest body we read, most
  // of an hour); the walk now passes them once.
  std::string page = "<link type=\"";
  while (page.size() < std::size_t{4} << 20) page += "application/ld+json ";
  page += "\"><script type=\"application/ld+json\">{\"@type\":\"Dataset\"}</script>";
  EXPECT_EQ(all_blocks(page), std::vector<json>{});  // the block runs from the link's ">"
  page += "<script type=\"application/ld+json\">{\"b\":2}</script>";
  EXPECT_EQ(all_blocks(page), (std::vector<json>{json{{"b", 2}}}));
}

TEST(IsDatasetType, PrefixedFullAndArrayFormsPassCaseSensitively) {
  const struct {
    json type;
    bool passes;
  } cases[] = {
      {"Dataset", true},
      {"schema:Dataset", true},
      {"https://schema.org/Dataset", true},
      {"http://schema.org/Dataset", true},
      {json::array({"Thing", "Dataset"}), true},
      {"dataset", false},
      {"DataSet", false},
      {"Datasets", false},
      {json::array({"Thing"}), false},
      {1, false},
      {nullptr, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_dataset_type(c.type), c.passes) << c.type.dump();
}

TEST(FindDatasetNode, SearchesArraysAndGraphsOnly) {
  const json dataset = {{"@type", "Dataset"}, {"name", "d"}};
  const json organization = {{"@type", "Organization"}, {"name", "o"}};

  auto found = find_dataset_node(json::array({organization, dataset}));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->node, dataset);
  EXPECT_TRUE(found->graph.nodes().empty());

  const json graph = {{"@context", "https://schema.org"},
                      {"@graph", json::array({organization, dataset, {{"@id", "#f"}, {"name", "f.csv"}}})}};
  found = find_dataset_node(graph);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->node, dataset);
  EXPECT_EQ(found->graph.nodes().size(), 3u);

  // Only "@graph" is searched, never other members.
  EXPECT_FALSE(find_dataset_node(json{{"mainEntity", dataset}}));
  EXPECT_FALSE(find_dataset_node(json{{"@graph", organization}}));
  // A graph that is an object holding the node gives no siblings.
  found = find_dataset_node(json{{"@graph", dataset}});
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->graph.nodes().empty());
  // The innermost graph wins over an outer one.
  found = find_dataset_node(json{{"@graph", json::array({json{{"@graph", json::array({dataset})}}, organization})}});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->graph.nodes(), std::vector<json>{dataset});
}

TEST(PageDatasetNode, FirstBlockWithADatasetWins) {
  const std::string page =
      R"(<script type="application/ld+json">{"@type":"Organization","name":"o"}</script>)"
      R"(<script type="application/ld+json">{"@type":"Dataset","name":"first"}</script>)"
      R"(<script type="application/ld+json">{"@type":"Dataset","name":"second"}</script>)";
  auto found = page_dataset_node(page);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->node["name"], "first");
  EXPECT_FALSE(page_dataset_node("<html></html>"));
}

TEST(SanitizeValue, ControlCharactersInTextsAndKeysBecomeSpaces) {
  const json raw = json::parse(R"({"name":"a\u001b[31mred\u0007\u0085","d":"tab\tline\nend",)"
                               R"("list":["\u0000x",1,true,null],"nested":{"k":"\u009b2J"}})");
  const json clean = sanitize_value(raw);
  EXPECT_EQ(clean["name"], "a [31mred  ");
  EXPECT_EQ(clean["d"], "tab\tline\nend");
  EXPECT_EQ(clean["list"], json::parse(R"([" x",1,true,null])"));
  EXPECT_EQ(clean["nested"]["k"], " 2J");

  // One bad key rewrites the object's keys; a collision keeps the later key's value.
  const json keys = json::parse(R"({"a b":1,"a\u0001b":2,"ok":3})");
  EXPECT_EQ(sanitize_value(keys), json::parse(R"({"a b":1,"ok":3})"));
  const json tab_key = json::parse(R"({"a\tb":1})");
  EXPECT_EQ(sanitize_value(tab_key), tab_key);
}

TEST(SanitizeDatasetNode, CleansTheNodeAndEverySiblingAndKeepsReferencesWorking) {
  // Found in a block handed over whole: the node stays among its siblings,
  // so a reference to the dataset's own @id still reaches it once cleaned.
  auto found = page_dataset_node(
      "<script type=\"application/ld+json\">"
      R"({"@graph":[{"@type":"Dataset","@id":"#d","name":"d\u0007","isPartOf":{"@id":"#d"}},)"
      R"({"@id":"#f","name":"f\u001b.csv"}]})"
      "</script>");
  ASSERT_TRUE(found);
  const DatasetNode clean = sanitize_dataset_node(std::move(*found));
  EXPECT_EQ(clean.node["name"], "d ");
  ASSERT_EQ(clean.graph.nodes().size(), 2u);
  EXPECT_EQ(clean.graph.nodes()[0], clean.node);
  EXPECT_EQ(jsonld_member_text(clean.graph, clean.node, "isPartOf"), "d");
  EXPECT_EQ(jsonld_text(clean.graph, json{{"@id", "#f"}}), "f .csv");
}

TEST(JsonldField, PlainKeyThenSchemaPrefix) {
  const json node = {{"name", "plain"}, {"schema:name", "prefixed"}, {"schema:url", "u"}};
  EXPECT_EQ(*jsonld_field(node, "name"), "plain");
  EXPECT_EQ(*jsonld_field(node, "url"), "u");
  EXPECT_EQ(jsonld_field(node, "license"), nullptr);
  EXPECT_EQ(jsonld_field(json::array({node}), "name"), nullptr);
}

TEST(ResolveIdRef, OnlyALoneIdFindsAFullerGraphObject) {
  const JsonldGraph graph({
      {{"@id", "#a"}},  // a bare reference in the graph is not a match
      {{"@id", "#a"}, {"name", "A"}},
      {{"@id", "#a"}, {"name", "later A"}},
  });
  EXPECT_EQ(resolve_id_ref(graph, json{{"@id", "#a"}})["name"], "A");
  EXPECT_EQ(resolve_id_ref(graph, json{{"@id", "#b"}}), json({{"@id", "#b"}}));
  const json fuller = {{"@id", "#a"}, {"x", 1}};
  EXPECT_EQ(resolve_id_ref(graph, fuller), fuller);
  EXPECT_EQ(resolve_id_ref(graph, json("#a")), json("#a"));
}

TEST(JsonldText, EveryValueKind) {
  const JsonldGraph graph(std::vector<json>{{{"@id", "#org"}, {"name", "Org Name"}}});
  const struct {
    json value;
    std::optional<std::string> text;
  } cases[] = {
      {"  <b>Bold</b> &amp; more ", "Bold & more"},
      {42, "42"},
      {1.5, "1.5"},
      {json::array({"a", 2, nullptr, "", "b"}), "a, 2, b"},
      {json{{"@id", "#org"}}, "Org Name"},
      {json::array({json{{"@id", "#org"}}, "x"}), "Org Name, x"},
      {json{{"@id", "#missing"}}, "#missing"},
      {json{{"schema:name", "prefixed"}}, "prefixed"},
      {json{{"value", 7}, {"url", "u"}}, "7"},
      {json{{"name", json::array({"x"})}, {"url", "https://u"}}, "https://u"},
      {json::object(), std::nullopt},
      {json::array(), std::nullopt},
      {"   ", std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonld_text(graph, c.value), c.text) << c.value.dump();
}

TEST(HuggingfaceDatasetId, TheHubsHostAndTwoNonEmptyPiecesAfterTheDatasetsPath) {
  const struct {
    const char* url;
    std::optional<std::string> id;
  } cases[] = {
      {"https://huggingface.co/datasets/ylecun/mnist", "ylecun/mnist"},
      {"https://huggingface.co/datasets/owner/name/tree/main", "owner/name"},
      {"https://huggingface.co/datasets/owner/name?x=1", "owner/name"},
      {"https://huggingface.co/datasets/owner?tab=files", "owner/tab=files"},
      {"https://huggingface.co/datasets/owner#card", "owner/card"},
      {"https://huggingface.co/datasets/owner", std::nullopt},
      {"https://huggingface.co/datasets/owner/", std::nullopt},
      {"https://huggingface.co/datasets//name", std::nullopt},
      {"https://huggingface.co/Datasets/owner/name", std::nullopt},
      {"https://huggingface.co/owner/model", std::nullopt},
      {"HTTPS://HuggingFace.CO/datasets/a/b", "a/b"},
      {"https://user:p@ss@huggingface.co:443/datasets/a/b", "a/b"},
      {"https://www.huggingface.co/datasets/a/b", "a/b"},
      {"https://huggingface.co./datasets/a/b", "a/b"},
      // Look-alikes: the Hub's name somewhere else than the host, or a path elsewhere.
      {"https://example.org/?u=huggingface.co/datasets/a/b", std::nullopt},
      {"https://huggingface.co.example.org/datasets/a/b", std::nullopt},
      {"https://myhuggingface.co/datasets/a/b", std::nullopt},
      {"https://huggingface.co@example.org/datasets/a/b", std::nullopt},
      {"https://example.org:443@huggingface.co/datasets/a/b", "a/b"},
      {"https://huggingface.co/spaces/x?next=/datasets/a/b", std::nullopt},
      {"https://huggingface.co/datasets?u=/a/b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(huggingface_dataset_id(c.url), c.id) << c.url;
  EXPECT_EQ(croissant_url("owner/name"), "https://huggingface.co/api/datasets/owner/name/croissant");
}

TEST(IsWebAddress, OnlyHttpAndHttps) {
  for (const char* url : {"http://a.example/", "https://a.example/x", "HTTPS://A.EXAMPLE"})
    EXPECT_TRUE(is_web_address(url)) << url;
  for (const char* url : {"file:///etc/hostname", "ftp://a.example/", "a.example/page", "", "https:/a", " https://a"})
    EXPECT_FALSE(is_web_address(url)) << url;
}

}  // namespace
}  // namespace vlk
