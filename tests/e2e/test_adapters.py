"""End-to-end tests of the main-road source adapters: the real binary asks
DataCite, Zenodo, Hugging Face, OpenAIRE and CERN Open Data through the
loopback fixture proxy, and one DOI that DataCite and Zenodo both list comes
out as one result credited to both."""

from __future__ import annotations

import json
import unittest

from harness import Answer, ProxyTestCase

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


class MainRoadAdaptersTest(ProxyTestCase):
    def route_all(self) -> None:
        self.proxy.route("api.datacite.org", "/dois", Answer.json(DATACITE))
        self.proxy.route("zenodo.org", "/api/records", Answer.json(ZENODO))
        self.proxy.route("huggingface.co", "/api/datasets", Answer.json(HUGGINGFACE))
        self.proxy.route("api.openaire.eu", "/graph/v3/research-products", Answer.json(OPENAIRE))
        self.proxy.route("opendata.cern.ch", "/api/records/", Answer.json(CERN))

    def test_a_doi_shared_by_datacite_and_zenodo_is_one_result_with_both_sources(self):
        self.route_all()
        out = self.run_vlk(["search", "-s", "datacite,zenodo,huggingface,openaire,cern", "ocean", "heat", "--json"])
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

    def test_the_hugging_face_token_goes_only_to_hugging_face_and_nowhere_else(self):
        self.route_all()
        token = "hf_secret_token_4711"
        out = self.run_vlk(["search", "-s", "datacite,zenodo,huggingface,openaire,cern", "ocean", "heat", "-v",
                            "--json"], env_extra={"HF_TOKEN": token})
        self.assertEqual(out.returncode, 0, out.stderr)
        for request in self.proxy.requests:
            expected = f"Bearer {token}" if request.host == "huggingface.co" else None
            self.assertEqual(request.header("Authorization"), expected, request.host)
        self.assertNotIn(token, out.stdout + out.stderr)
        cached = self.cache_files()
        self.assertTrue(cached)
        for path in cached:
            self.assertNotIn(token.encode(), path.read_bytes(), path)


if __name__ == "__main__":
    unittest.main()
