"""End-to-end tests of the neuroscience and physics sources, with the
life-science and social-science sources they are asked with, through the real
binary and the fixture proxy: `cache warm` stores the OpenNeuro, CELLxGENE,
PhysioNet, Materials Project and NOMAD listings; cursor and continuation
paging stops at its cap and at once on a repeated value; a search asks
Synapse, DANDI and CESSDA together."""

from __future__ import annotations

import json
import unittest
import urllib.parse

from harness import Answer, ProxyTestCase

OPENNEURO = ("openneuro.org", "/crn/graphql")
CELLXGENE = ("api.cellxgene.cziscience.com", "/curation/v1/collections")
PHYSIONET = ("physionet.org", "/api/v1/projects/published/")
MATERIALS_PROJECT = ("contribs-api.materialsproject.org", "/projects/")
NOMAD = ("nomad-lab.eu", "/prod/v1/api/v1/datasets/")
SYNAPSE = ("repo-prod.prod.sagebase.org", "/repo/v1/search")
DANDI = ("api.dandiarchive.org", "/api/dandisets/")
CESSDA = ("datacatalogue.cessda.eu", "/api/DataSets/v2/search")

LISTINGS = "openneuro,cellxgene,physionet,materials-project,nomad"


def openneuro_page(ids: list[str], next_cursor: str | None) -> Answer:
    edges = [{"node": {"id": i, "analytics": {"downloads": 3},
                       "latestSnapshot": {"created": "2022-05-06T07:08:09Z", "size": 100,
                                          "readme": f"# {i}\n\nEEG *recordings*.",
                                          "description": {"Name": f"Dataset {i}", "License": "CC0",
                                                          "DatasetDOI": f"10.18112/openneuro.{i}.v1.0.0"}}}}
             for i in ids]
    info = {"hasNextPage": next_cursor is not None, "endCursor": next_cursor}
    return Answer.json({"data": {"datasets": {"pageInfo": info, "edges": edges}}})


def nomad_page(names: list[str], after: str | int | None) -> Answer:
    pagination = {"page_size": 1000}
    if after is not None:
        pagination["next_page_after_value"] = after
    return Answer.json({"data": [{"dataset_id": f"id-{n}", "dataset_name": f"NOMAD {n}",
                                  "dataset_create_time": "2021-03-04T00:00:00+00:00"} for n in names],
                        "pagination": pagination})


def after_value(query: str) -> str | None:
    return dict(urllib.parse.parse_qsl(query)).get("page_after_value")


class ScienceCase(ProxyTestCase):
    def warm(self, ids: str):
        out = self.run_vlk(["--json", "cache", "warm", "--source", ids])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertNoUnmatched()
        return json.loads(out.stdout)["catalogs"]


class ListingWarmTest(ScienceCase):
    def route_listings(self) -> None:
        self.proxy.route_sequence(*OPENNEURO, [openneuro_page(["ds001", "ds002"], "c1"),
                                               openneuro_page(["ds003"], None)])
        self.proxy.route(*CELLXGENE, Answer.json([
            {"name": "Lung atlas", "collection_url": "https://cellxgene.cziscience.com/collections/c1",
             "description": "Human lung cells.", "revised_at": "2024-03-05T10:00:00Z", "published_at": "2023-01-01"},
            {"name": "No address"}]))
        self.proxy.route(*PHYSIONET, Answer.json([
            {"slug": "mimic-iv-demo", "version": "2.1", "title": "MIMIC-IV demo (old)", "is_latest_version": False},
            {"slug": "mimic-iv-demo", "version": "2.2", "title": "MIMIC-IV demo", "is_latest_version": True,
             "version_doi": "10.13026/aaa-bbb", "core_doi": "10.13026/ccc-ddd", "publish_date": "2023-01-06"},
            {"slug": "wfdb", "version": "4.0", "title": "WFDB tools", "resource_type": "Software"}]))
        self.proxy.route(*MATERIALS_PROJECT, Answer.json({"data": [
            {"name": "abc", "title": "Short", "long_title": "A longer title", "description": "Text",
             "license": "CCA4"},
            {"name": "same", "title": "Same", "long_title": "Same"}]}))
        self.proxy.route(*NOMAD, nomad_page(["one", "two"], 17), query=lambda q: after_value(q) is None)
        self.proxy.route(*NOMAD, nomad_page(["three"], None), query={"page_after_value": "17"})

    def test_cache_warm_stores_the_five_listings(self):
        self.route_listings()
        catalogs = self.warm(LISTINGS)
        self.assertEqual({c["id"]: c["entries"] for c in catalogs},
                         {"openneuro": 3, "cellxgene": 1, "physionet": 1, "materials-project": 2, "nomad": 3})

        openneuro = self.catalog("openneuro")
        self.assertEqual([r["title"] for r in openneuro], ["Dataset ds001", "Dataset ds002", "Dataset ds003"])
        self.assertEqual(openneuro[0], {
            "title": "Dataset ds001", "url": "https://openneuro.org/datasets/ds001",
            "description": "ds001 EEG recordings.", "publisher": "OpenNeuro",
            "doi": "10.18112/openneuro.ds001.v1.0.0", "license": "CC0", "updated": "2022-05-06",
            "size_bytes": 100, "popularity": 3})
        [cells] = self.catalog("cellxgene")
        self.assertEqual((cells["publisher"], cells["license"], cells["updated"]),
                         ("CZ CELLxGENE Discover", "CC-BY-4.0", "2024-03-05"))
        [mimic] = self.catalog("physionet")
        self.assertEqual((mimic["url"], mimic["doi"], mimic["aliases"]),
                         ("https://physionet.org/content/mimic-iv-demo/2.2/", "10.13026/aaa-bbb", ["10.13026/ccc-ddd"]))
        longer, same = self.catalog("materials-project")
        self.assertEqual((longer["title"], longer["description"], longer["license"], longer["url"]),
                         ("A longer title", "Short. Text", "CC-BY-4.0",
                          "https://contribs.materialsproject.org/projects/abc"))
        self.assertEqual((same["title"], "description" in same), ("Same", False))
        self.assertEqual([r["url"] for r in self.catalog("nomad")],
                         [f"https://nomad-lab.eu/prod/v1/gui/dataset/id/id-{n}" for n in ("one", "two", "three")])

    def test_the_requests_on_the_wire(self):
        self.route_listings()
        self.warm(LISTINGS)
        graphql = self.proxy.requests_for(*OPENNEURO)
        self.assertEqual([r.method for r in graphql], ["POST", "POST"])
        self.assertEqual([r.json()["variables"] for r in graphql], [{"after": None}, {"after": "c1"}])
        self.assertTrue(graphql[0].json()["query"].startswith("query($after: String) { datasets(first: 100"))
        self.assertTrue(graphql[0].header("Content-Type").startswith("application/json"))
        self.assertEqual([r.query_pairs() for r in self.proxy.requests_for(*NOMAD)],
                         [[("page_size", "1000")], [("page_size", "1000"), ("page_after_value", "17")]])
        [mp] = self.proxy.requests_for(*MATERIALS_PROJECT)
        self.assertEqual(mp.query_pairs(), [("_fields", "name,title,long_title,description,license"),
                                            ("_limit", "500")])
        for host, path in (CELLXGENE, PHYSIONET):
            [request] = self.proxy.requests_for(host, path)
            self.assertEqual((request.method, request.query, request.header("Accept")),
                             ("GET", "", "application/json"))

    def test_a_listing_that_is_not_a_list_fails_with_its_shape_text(self):
        self.proxy.route(*CELLXGENE, Answer.json({"collections": []}))
        self.proxy.route(*PHYSIONET, Answer.json({"detail": "gone"}))
        out = self.run_vlk(["cache", "warm", "--source", "cellxgene,physionet"])
        self.assertEqual(out.returncode, 1)
        self.assertIn("cellxgene: returned an unexpected shape: expected a list of collections", out.stderr)
        self.assertIn("physionet: returned an unexpected shape: expected a list of projects", out.stderr)


class CursorStopTest(ScienceCase):
    def test_an_endless_cursor_stops_at_the_page_cap(self):
        self.proxy.route_sequence(*OPENNEURO, [openneuro_page([f"ds{i}"], f"c{i}") for i in range(61)])
        self.proxy.route_sequence(*NOMAD, [nomad_page([f"n{i}"], f"v{i}") for i in range(21)])
        catalogs = self.warm("openneuro,nomad")
        self.assertEqual({c["id"]: c["entries"] for c in catalogs}, {"openneuro": 60, "nomad": 20})
        self.assertEqual(len(self.proxy.requests_for(*OPENNEURO)), 60)
        self.assertEqual(len(self.proxy.requests_for(*NOMAD)), 20)

    def test_a_repeated_cursor_stops_at_once(self):
        self.proxy.route(*OPENNEURO, openneuro_page(["ds1"], "same"))
        self.proxy.route(*NOMAD, nomad_page(["n1"], "same"))
        catalogs = self.warm("openneuro,nomad")
        self.assertEqual({c["id"]: c["entries"] for c in catalogs}, {"openneuro": 2, "nomad": 2})
        self.assertEqual([r.json()["variables"]["after"] for r in self.proxy.requests_for(*OPENNEURO)],
                         [None, "same"])
        self.assertEqual([after_value(r.query) for r in self.proxy.requests_for(*NOMAD)], [None, "same"])


SYNAPSE_DATASETS = {"found": 1, "hits": [
    {"id": "syn101", "name": "Brain imaging cohort", "description": "**MRI** of the brain.",
     "modified_on": 1700000000000}]}
SYNAPSE_PROJECTS = {"found": 2, "hits": [
    {"id": "syn202", "name": "Brain imaging consortium"}, {"id": "syn203"}]}
DANDI_ANSWER = {"count": 2, "results": [
    {"identifier": "000123", "star_count": 9,
     "most_recent_published_version": {"version": "0.230101.1200", "name": "Brain imaging in mice", "size": 2048,
                                       "modified": "2023-01-01T00:00:00Z"},
     "draft_version": {"version": "draft", "name": "Draft title"}},
    {"identifier": "000124", "draft_version": {"version": "draft", "name": "Brain imaging draft",
                                               "modified": "2024-02-02T00:00:00Z"}}]}
CESSDA_ANSWER = {"ResultsCount": {"available": 1}, "Results": [
    {"id": "e7f1", "titleStudy": "Brain imaging and social attitudes", "abstract": "<p>Survey &amp; scans.</p>",
     "pidStudies": [{"agency": "Handle", "pid": "11.1/x"}, {"agency": "DOI", "pid": "10.21338/BRAIN.1"}],
     "publisher": {"publisher": "FSD"}, "lastModified": "2022-09-10T00:00:00Z",
     "studyUrl": "https://services.fsd.tuni.fi/catalogue/FSD1"}]}


class SearchTest(ScienceCase):
    def test_synapse_dandi_and_cessda_answer_one_search(self):
        self.proxy.route_sequence(*SYNAPSE, [Answer.json(SYNAPSE_DATASETS), Answer.json(SYNAPSE_PROJECTS)])
        self.proxy.route(*DANDI, Answer.json(DANDI_ANSWER))
        self.proxy.route(*CESSDA, Answer.json(CESSDA_ANSWER))
        out = self.run_vlk(["search", "-s", "synapse,dandi,cessda", "--per-source", "5", "brain", "imaging",
                            "--json"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertNoUnmatched()
        doc = json.loads(out.stdout)
        self.assertEqual({s["id"]: (s["status"], s["results"]) for s in doc["sources"]},
                         {"synapse": ("ok", 2), "dandi": ("ok", 2), "cessda": ("ok", 1)})
        by_url = {r["url"]: r for r in doc["results"]}
        self.assertEqual(set(by_url), {
            "https://www.synapse.org/Synapse:syn101", "https://www.synapse.org/Synapse:syn202",
            "https://dandiarchive.org/dandiset/000123", "https://dandiarchive.org/dandiset/000124",
            "https://datacatalogue.cessda.eu/detail/e7f1?lang=en"})
        synapse = by_url["https://www.synapse.org/Synapse:syn101"]
        self.assertEqual((synapse["description"], synapse["updated"]), ("MRI of the brain.", "2023-11-14"))
        published = by_url["https://dandiarchive.org/dandiset/000123"]
        self.assertEqual((published["doi"], published["popularity"], published["size_bytes"]),
                         ("10.48324/dandi.000123/0.230101.1200", 9, 2048))
        self.assertNotIn("doi", by_url["https://dandiarchive.org/dandiset/000124"])
        cessda = by_url["https://datacatalogue.cessda.eu/detail/e7f1?lang=en"]
        self.assertEqual((cessda["doi"], cessda["publisher"], cessda["updated"], cessda["description"]),
                         ("10.21338/brain.1", "FSD", "2022-09-10", "Survey & scans."))
        self.assertEqual(cessda["aliases"], ["https://services.fsd.tuni.fi/catalogue/FSD1"])

        synapse_requests = self.proxy.requests_for(*SYNAPSE)
        self.assertEqual([r.method for r in synapse_requests], ["POST", "POST"])
        self.assertEqual([r.json() for r in synapse_requests], [
            {"booleanQuery": [{"key": "node_type", "value": "dataset"}], "queryTerm": ["brain", "imaging"], "size": 5},
            {"booleanQuery": [{"key": "node_type", "value": "project"}], "queryTerm": ["brain", "imaging"], "size": 4}])
        [dandi] = self.proxy.requests_for(*DANDI)
        self.assertEqual(dandi.query_pairs(), [("search", "brain imaging"), ("ordering", "-stars"),
                                               ("empty", "false"), ("page_size", "5")])
        [cessda_request] = self.proxy.requests_for(*CESSDA)
        self.assertEqual(cessda_request.query_pairs(), [("q", "brain imaging"), ("limit", "5"),
                                                        ("metadataLanguage", "en")])


if __name__ == "__main__":
    unittest.main()
