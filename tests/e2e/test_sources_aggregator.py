"""End-to-end tests of the aggregator sources: the real binary asks DataCite
and OpenAIRE (with Zenodo, Hugging Face and CERN Open Data beside them)
through the loopback fixture proxy, and one DOI that DataCite and Zenodo both
list comes out as one result credited to both; Google Dataset Search is read
from its results page when named, and its consent and sorry pages are
reported as blocked."""

from __future__ import annotations

import json
import unittest

from harness import Answer, ProxyTestCase, saved_page

SHARED_DOI = "10.5281/zenodo.4242"

DATACITE = {
    "data": [
        {"id": SHARED_DOI, "type": "dois",
         "attributes": {"doi": "10.5281/ZENODO.4242", "url": "https://zenodo.org/doi/10.5281/zenodo.4242",
                        "titles": [{"title": "Global ocean heat content 2000-2020"}],
                        "publisher": {"name": "Zenodo"}, "updated": "2024-02-03T04:05:06Z",
                        "descriptions": [{"description": "Yearly ocean heat content.",
                                          "descriptionType": "Abstract"}]}},
        {"id": "10.1594/pangaea.1", "type": "dois",
         "attributes": {"doi": "10.1594/PANGAEA.1", "titles": [{"title": "Ocean heat uptake profiles"}],
                        "publisher": "PANGAEA"}},
    ],
    "links": {},
}

ZENODO = {
    "hits": {"hits": [
        {"id": 4242, "doi": SHARED_DOI, "conceptdoi": "10.5281/zenodo.4241",
         "links": {"self_html": "https://zenodo.org/records/4242"},
         "metadata": {"title": "Ocean heat content, global, yearly (v2)",
                      "description": "<p>Yearly ocean heat content.</p>",
                      "creators": [{"name": "Doe, Jane"}], "license": {"id": "cc-by-4.0"}},
         "files": [{"size": 1000}, {"size": 24}], "stats": {"unique_downloads": 7}},
    ]},
    "links": {},
}

HUGGINGFACE = [
    {"id": "noaa/ocean-heat", "author": "noaa", "description": "Ocean heat content grids",
     "downloads": 12, "lastModified": "2024-01-01T00:00:00.000Z", "tags": ["ocean", "heat"]},
]

OPENAIRE = {
    "results": [
        {"id": "od::ohc", "mainTitle": "Ocean heat budget reanalysis",
         "pids": [{"scheme": "doi", "value": "10.1234/OHB"}],
         "instances": [{"urls": ["https://repo.example.org/ohb"], "license": "CC-BY-4.0"}],
         "publicationDate": "2022-05-01"},
    ],
}

CERN = {
    "hits": {"hits": [
        {"id": "9", "metadata": {"recid": "321", "title": "Ocean heat test beam data", "experiment": ["CMS"],
                                 "date_published": "2019"}},
    ]},
    "links": {},
}


GOOGLE_HOST = "datasetsearch.research.google.com"
CONSENT_PAGE = ('<html><head><title>Before you continue</title></head><body>'
                '<form action="https://consent.google.com/save" method="POST">Before you continue to Google'
                '</form></body></html>')
MAIN_ROAD = "datacite,zenodo,huggingface,openaire,cern"


def route_main_road(proxy) -> None:
    """DataCite, Zenodo, Hugging Face, OpenAIRE and CERN Open Data, all on "ocean heat"."""
    proxy.route("api.datacite.org", "/dois", Answer.json(DATACITE))
    proxy.route("zenodo.org", "/api/records", Answer.json(ZENODO))
    proxy.route("huggingface.co", "/api/datasets", Answer.json(HUGGINGFACE))
    proxy.route("api.openaire.eu", "/graph/v3/research-products", Answer.json(OPENAIRE))
    proxy.route("opendata.cern.ch", "/api/records/", Answer.json(CERN))


class MainRoadAdaptersTest(ProxyTestCase):
    def route_all(self) -> None:
        route_main_road(self.proxy)

    def test_a_doi_shared_by_datacite_and_zenodo_is_one_result_with_both_sources(self):
        self.route_all()
        out = self.run_vlk(["search", "-s", MAIN_ROAD, "ocean", "heat", "--json"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertNoUnmatched()
        doc = json.loads(out.stdout)

        statuses = {s["id"]: (s["status"], s["results"]) for s in doc["sources"]}
        self.assertEqual(statuses, {"datacite": ("ok", 2), "zenodo": ("ok", 1), "huggingface": ("ok", 1),
                                    "openaire": ("ok", 1), "cern": ("ok", 1)})

        shared = [r for r in doc["results"] if r.get("doi") == SHARED_DOI]
        self.assertEqual(len(shared), 1, doc["results"])
        self.assertEqual(sorted(shared[0]["sources"]), ["datacite", "zenodo"])
        self.assertEqual(len(doc["results"]), 5)
        by_source = {tuple(r["sources"]): r for r in doc["results"]}
        self.assertEqual(by_source[("openaire",)]["url"], "https://doi.org/10.1234/ohb")
        self.assertEqual(by_source[("openaire",)]["aliases"], ["https://repo.example.org/ohb"])
        self.assertEqual(by_source[("cern",)]["url"], "https://opendata.cern.ch/record/321")
        self.assertEqual(by_source[("cern",)]["publisher"], "CERN CMS")

    def test_the_requests_on_the_wire(self):
        self.route_all()
        out = self.run_vlk(["search", "-s", "datacite,zenodo,openaire,cern", "--per-source", "10", "ocean", "heat"])
        self.assertEqual(out.returncode, 0, out.stderr)
        [datacite] = self.proxy.requests_for("api.datacite.org", "/dois")
        pairs = datacite.query_pairs()
        self.assertEqual(pairs[:6], [("query", "ocean heat"), ("resource-type-id", "dataset"),
                                     ("sort", "relevance"), ("page[size]", "20"), ("page[number]", "1"),
                                     ("affiliation", "false")])
        self.assertEqual([k for k, _ in pairs], ["query", "resource-type-id", "sort", "page[size]",
                                                 "page[number]", "affiliation", "mailto"])
        self.assertIn("@", dict(pairs)["mailto"])
        [zenodo] = self.proxy.requests_for("zenodo.org", "/api/records")
        self.assertEqual(zenodo.query_pairs(), [("q", "ocean heat"), ("type", "dataset"), ("size", "10"),
                                                ("page", "1")])
        [openaire] = self.proxy.requests_for("api.openaire.eu", "/graph/v3/research-products")
        self.assertEqual(openaire.query_pairs(), [("search", "ocean heat"), ("type", "dataset"),
                                                  ("pageSize", "10")])
        [cern] = self.proxy.requests_for("opendata.cern.ch", "/api/records/")
        self.assertEqual(cern.query_pairs(), [("q", "ocean heat"), ("type", "Dataset"), ("size", "10"),
                                              ("page", "1")])
        for request in (datacite, zenodo, openaire, cern):
            self.assertEqual(request.method, "GET")
            self.assertEqual(request.header("Accept"), "application/json")
            self.assertIsNone(request.header("Authorization"))

    def test_a_rejected_query_is_asked_again_simplified(self):
        self.proxy.route_sequence("api.datacite.org", "/dois", [Answer(status=400), Answer.json(DATACITE)])
        out = self.run_vlk(["search", "-s", "datacite", "title:(ocean)", "AND", "heat", "--json"])
        self.assertEqual(out.returncode, 0, out.stderr)
        queries = [dict(r.query_pairs())["query"] for r in self.proxy.requests_for("api.datacite.org", "/dois")]
        self.assertEqual(queries, ["title:(ocean) AND heat", "title ocean and heat"])
        self.assertEqual(len(json.loads(out.stdout)["results"]), 2)



class GoogleTest(ProxyTestCase):
    def test_named_google_is_read_from_its_results_page(self):
        self.proxy.route(GOOGLE_HOST, "/search", saved_page("google_results.html"))
        out = self.run_vlk(["search", "-s", "google", "--json", "ocean", "heat"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertNoUnmatched()
        [request] = self.proxy.requests_for(GOOGLE_HOST, "/search")
        self.assertEqual(request.query_pairs(), [("query", "ocean heat"), ("hl", "en")])
        self.assertIsNone(request.header("Authorization"))
        self.assertNotEqual(request.header("Accept"), "application/json")

        results = {r["url"]: r for r in json.loads(out.stdout)["results"]}
        ohc = results["https://www.ncei.noaa.gov/access/global-ocean-heat-content/"]
        self.assertEqual(ohc["title"], "Global Ocean Heat Content")
        self.assertEqual(ohc["doi"], "10.7289/v53f4mvp")
        self.assertEqual(ohc["updated"], "2023-10-31")
        self.assertEqual(ohc["size_bytes"], 1234567)
        self.assertEqual(ohc["license"], "CC BY 4.0")

        text = self.run_vlk(["search", "-s", "google", "sea", "surface"])
        self.assertEqual(text.returncode, 0, text.stderr)
        self.assertIn("Sea surface temperature [2J [Hdaily", text.stdout)
        self.assertNotIn("\x1b", text.stdout)

    def test_a_consent_page_is_blocked(self):
        self.proxy.route(GOOGLE_HOST, "/search", Answer(body=CONSENT_PAGE.encode()))
        out = self.run_vlk(["search", "-s", "google", "ocean"])
        self.assertEqual(out.returncode, 1, out.stderr)
        self.assertIn("sent a challenge page instead of results", out.stderr)

    def test_a_redirect_to_the_sorry_page_is_blocked(self):
        self.proxy.route(GOOGLE_HOST, "/search",
                         Answer(status=302, headers={"Location": "https://www.google.com/sorry/index?continue=x"}))
        self.proxy.route("www.google.com", "/sorry/index",
                         Answer(body=b'<html><form action="/sorry/index" method="post">'
                                     b"Our systems have detected unusual traffic</form></html>"))
        out = self.run_vlk(["search", "-s", "google", "ocean"])
        self.assertEqual(out.returncode, 1, out.stderr)
        self.assertIn("sent a challenge page instead of results", out.stderr)
        self.assertEqual(len(self.proxy.requests_for("www.google.com", "/sorry/index")), 1)


if __name__ == "__main__":
    unittest.main()
