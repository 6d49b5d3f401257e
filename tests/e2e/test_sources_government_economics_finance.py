"""End-to-end tests of the government, economics and finance sources
(data.europa.eu, Data.gov, OpenDataSoft, ArcGIS Hub, DBnomics, FRED, asked
together with the research sources Figshare, OSF and Mendeley Data): the real
binary asks them through the loopback fixture proxy, and the FRED and Data.gov
keys go only where they belong and are never written anywhere."""

from __future__ import annotations

import json
import re
import unittest

from harness import Answer, ProxyTestCase, detail_lines
from test_sources_research import RESEARCH_ROUTES

FRED_KEY = "fredkey0123456789abcdef0123456789"
DATAGOV_KEY = "datagovKEY-9876543210-zyxw"

EUROPA = {"result": {"results": [
    {"id": "unemployment-eu", "title": {"de": "Arbeitslosigkeit", "en": "Unemployment in the EU"},
     "publisher": {"name": "Eurostat"}, "modified": "2024-05-06T00:00:00",
     "landing_page": [{"resource": "https://doi.org/10.2908/UNE"}]},
]}}
DATAGOV = {"results": [
    {"slug": "unemployment-claims", "title": "Unemployment claims",
     "description": "Weekly **initial** claims, see [the docs](https://example.gov/docs).",
     "organization": {"name": "Department of Labor"}, "popularity": 5,
     "dcat": {"landingPage": "https://example.gov/claims", "modified": "2024-07-08"}},
]}
OPENDATASOFT = {"total_count": 1, "results": [
    {"metas": {"default": {"title": "Chômage (unemployment) par commune",
                           "source_domain_address": "data.example-ville.fr", "source_dataset": "chomage",
                           "source_domain_title": "Ville",
                           "description": "<a href=\"https://data.example-ville.fr\">Ville</a> <br>Taux."}}},
]}
ARCGIS = {"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {"id": "f00d_0", "title": "Unemployment rate by county",
                                       "snippet": "County rates.", "owner": "bls_gis",
                                       "modified": 1700000000000, "license": "none"}},
]}
DBNOMICS = {"results": {"docs": [
    {"provider_code": "BLS", "code": "ln", "name": "Labor force and unemployment statistics", "nb_series": 12,
     "provider_name": "U.S. Bureau of Labor Statistics", "updated_at": "2024-08-09T10:11:12Z"},
    {"provider_code": "ILO", "code": "UNEMPLOYMENT_DEAP", "nb_series": 3},
]}}
FRED = {"seriess": [
    {"id": "UNRATE", "title": "Unemployment Rate", "frequency": "Monthly", "units": "Percent",
     "last_updated": "2024-09-06 07:44:02-05", "popularity": 94},
]}

ROUTES = {
    **RESEARCH_ROUTES,
    "europa": ("data.europa.eu", "/api/hub/search/search", EUROPA),
    "datagov": ("catalog.data.gov", "/search", DATAGOV),
    "opendatasoft": ("data.opendatasoft.com", "/api/explore/v2.1/catalog/datasets", OPENDATASOFT),
    "arcgis": ("hub.arcgis.com", "/api/search/v1/collections/dataset/items", ARCGIS),
    "dbnomics": ("api.db.nomics.world", "/v22/search", DBNOMICS),
    "fred": ("api.stlouisfed.org", "/fred/series/search", FRED),
}
GATEWAY = ("api.gsa.gov", "/technology/datagov/v4/search")
ALL = ",".join(ROUTES)
NO_KEYS = {"FRED_API_KEY": None, "DATAGOV_API_KEY": None}
BOTH_KEYS = {"FRED_API_KEY": FRED_KEY, "DATAGOV_API_KEY": DATAGOV_KEY}


class GovernmentEconomicsFinanceTest(ProxyTestCase):
    def route_all(self) -> None:
        for host, path, body in ROUTES.values():
            self.proxy.route(host, path, Answer.json(body))
        self.proxy.route(*GATEWAY, Answer.json(DATAGOV))

    def test_nine_sources_at_once_as_json(self):
        self.route_all()
        out = self.run_vlk(["search", "-s", ALL, "unemployment", "--json", "--limit", "50"],
                           env_extra={"FRED_API_KEY": FRED_KEY, "DATAGOV_API_KEY": None})
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertNoUnmatched()
        doc = json.loads(out.stdout)
        statuses = {s["id"]: (s["status"], s["results"]) for s in doc["sources"]}
        self.assertEqual(statuses, {sid: ("ok", 2 if sid == "dbnomics" else 1) for sid in ROUTES})

        by_url = {r["url"]: r for r in doc["results"]}
        self.assertEqual(len(by_url), sum(results for _, results in statuses.values()))  # nothing merged, none lost
        fred = by_url["https://fred.stlouisfed.org/series/UNRATE"]
        self.assertEqual((fred["title"], fred["publisher"], fred["description"], fred["updated"]),
                         ("Unemployment Rate (UNRATE)", "Federal Reserve Bank of St. Louis", "Monthly, Percent",
                          "2024-09-06"))
        made = by_url["https://db.nomics.world/ILO/UNEMPLOYMENT_DEAP"]
        self.assertEqual((made["title"], made["description"]),
                         ("UNEMPLOYMENT_DEAP", "3 series (ILO/UNEMPLOYMENT_DEAP)"))
        self.assertEqual(by_url["https://db.nomics.world/BLS/ln"]["description"], "12 series (BLS/ln)")
        ods = by_url["https://data.example-ville.fr/explore/dataset/chomage/"]
        self.assertEqual((ods["description"], ods["publisher"]), ("Taux.", "Ville"))
        arcgis = by_url["https://hub.arcgis.com/datasets/f00d_0"]
        self.assertEqual((arcgis["updated"], arcgis["publisher"]), ("2023-11-14", "bls_gis"))
        self.assertNotIn("license", arcgis)
        datagov = by_url["https://catalog.data.gov/dataset/unemployment-claims"]
        self.assertEqual(datagov["description"], "Weekly initial claims, see the docs.")
        self.assertEqual(datagov["aliases"], ["https://example.gov/claims"])
        europa = by_url["https://data.europa.eu/data/datasets/unemployment-eu"]
        self.assertEqual((europa["title"], europa["doi"]), ("Unemployment in the EU", "10.2908/une"))
        self.assertEqual(by_url["https://osf.io/ab12c"]["doi"], "10.17605/osf.io/ab12c")
        self.assertEqual(by_url["https://figshare.com/articles/dataset/u/1"]["updated"], "2021-04-05")
        self.assertEqual(by_url["https://data.mendeley.com/datasets/m1/1"]["doi"], "10.17632/m1.1")

    def test_the_requests_on_the_wire(self):
        self.route_all()
        out = self.run_vlk(["search", "-s", ALL, "--per-source", "5", 'unemployment "rate'],
                           env_extra={"FRED_API_KEY": FRED_KEY, "DATAGOV_API_KEY": None})
        self.assertEqual(out.returncode, 0, out.stderr)
        query = 'unemployment "rate'
        [figshare] = self.proxy.requests_for("api.figshare.com")
        self.assertEqual(figshare.method, "POST")
        self.assertEqual(figshare.header("Content-Type"), "application/json; charset=utf-8")
        self.assertEqual(figshare.json(), {"item_type": 3, "page_size": 5, "search_for": query})
        self.assertEqual(list(figshare.json()), ["item_type", "page_size", "search_for"])
        expected = {
            "osf": [("cardSearchText", query),
                    ("cardSearchFilter[resourceType]",
                     "https://osf.io/vocab/2022/Project,https://osf.io/vocab/2022/Registration"),
                    ("page[size]", "5"), ("acceptMediatype", "application/json")],
            "mendeley": [("query", query), ("page_size", "5")],
            "europa": [("q", "unemployment  rate"), ("filters", "dataset"),
                       ("includes", "id,title,description,publisher,catalog.id,catalog.title,"
                                    "distributions.license,modified,issued,landing_page,page,identifier"),
                       ("aggregation", "false"), ("limit", "5")],
            "datagov": [("q", query), ("per_page", "5")],
            "opendatasoft": [("where", 'search("unemployment \\"rate")'), ("limit", "5")],
            "arcgis": [("q", query), ("limit", "5")],
            "dbnomics": [("q", query), ("limit", "5")],
            "fred": [("search_text", query), ("api_key", FRED_KEY), ("file_type", "json"), ("limit", "5")],
        }
        for sid, pairs in expected.items():
            host, path, _ = ROUTES[sid]
            [request] = self.proxy.requests_for(host, path)
            self.assertEqual(request.method, "GET", sid)
            self.assertEqual(request.query_pairs(), pairs, sid)
            self.assertEqual(request.header("Accept"), "application/json", sid)
            self.assertIsNone(request.header("X-Api-Key"), sid)
        self.assertEqual(self.proxy.requests_for(GATEWAY[0]), [])

    def test_without_keys_fred_is_not_asked_and_datagov_asks_the_catalog_site(self):
        self.route_all()
        out = self.run_vlk(["-v", "search", "-s", "fred,dbnomics,datagov", "unemployment"], env_extra=NO_KEYS)
        self.assertEqual(out.returncode, 0, out.stderr)
        lines = out.stderr.splitlines()
        self.assertEqual(lines[0], '▸ searching 2 sources for "unemployment"; 1 needs a key, see `velkaris doctor`')
        details = detail_lines(out.stderr)
        self.assertEqual(details["fred"], (0, "needs $FRED_API_KEY"))
        self.assertEqual(details["dbnomics"], (2, "ok"))
        self.assertEqual(details["datagov"], (1, "ok"))
        self.assertEqual(self.proxy.requests_for("api.stlouisfed.org"), [])
        self.assertEqual(self.proxy.requests_for(GATEWAY[0]), [])
        self.assertEqual(len(self.proxy.requests_for("catalog.data.gov", "/search")), 1)

        events = self.run_vlk(["--json", "-v", "search", "-s", "fred,dbnomics", "unemployment", "--refresh"],
                              env_extra=NO_KEYS)
        lines = [json.loads(line) for line in events.stderr.splitlines()]
        self.assertEqual(lines[0]["event"], "stage")
        self.assertIn("1 needs a key", lines[0]["message"])
        notes = [e["message"] for e in lines if e["event"] == "note"]
        self.assertTrue(any(re.match(r"^fred +\d+ ms +0 results  needs \$FRED_API_KEY$", n) for n in notes), notes)

    def test_with_keys_set_the_keys_go_only_to_their_sources_and_are_written_nowhere(self):
        self.route_all()
        out = self.run_vlk(["-v", "search", "-s", ALL, "unemployment", "--json"], env_extra=BOTH_KEYS)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertNoUnmatched()
        [fred] = self.proxy.requests_for("api.stlouisfed.org")
        self.assertEqual(dict(fred.query_pairs())["api_key"], FRED_KEY)
        [gateway] = self.proxy.requests_for(*GATEWAY)
        self.assertEqual(gateway.header("X-Api-Key"), DATAGOV_KEY)
        self.assertEqual(self.proxy.requests_for("catalog.data.gov"), [])
        for request in self.proxy.requests:
            seen = request.target + json.dumps(request.headers) + request.body.decode("utf-8", "replace")
            self.assertEqual(FRED_KEY in seen, request.host == "api.stlouisfed.org", request.host)
            self.assertEqual(DATAGOV_KEY in seen, request.host == GATEWAY[0], request.host)
        self.assert_keys_nowhere(out)

    def test_rejected_and_failing_keyed_requests_leave_no_key_or_address_behind(self):
        self.proxy.route("api.stlouisfed.org", "/fred/series/search", Answer.json({"error": "bad key"}, status=400))
        self.proxy.route(*GATEWAY, Answer.json({"error": "forbidden"}, status=403))
        self.proxy.route("api.db.nomics.world", "/v22/search", Answer.json(DBNOMICS))
        out = self.run_vlk(["-v", "search", "-s", "fred,datagov,dbnomics", "unemployment"], env_extra=BOTH_KEYS)
        self.assertEqual(out.returncode, 0, out.stderr)
        details = detail_lines(out.stderr)
        self.assertEqual(details["fred"], (0, "answered HTTP 400"))
        self.assertEqual(details["datagov"], (0, "rejected the credentials (HTTP 403)"))
        self.assertNotIn("stlouisfed", out.stderr)
        self.assertNotIn("gsa.gov", out.stderr)
        self.assert_keys_nowhere(out)

    def test_a_keyed_request_is_not_redirected_to_another_origin(self):
        elsewhere = "collector.example.net"
        self.proxy.route(elsewhere, "/*", Answer.json(FRED))
        moved = {"Location": f"https://{elsewhere}/fred/series/search"}
        self.proxy.route("api.stlouisfed.org", "/fred/series/search", Answer(status=302, headers=moved))
        self.proxy.route(*GATEWAY, Answer(status=307, headers={"Location": f"https://{elsewhere}/search"}))
        self.proxy.route("api.db.nomics.world", "/v22/search", Answer.json(DBNOMICS))
        out = self.run_vlk(["-v", "search", "-s", "fred,datagov,dbnomics", "unemployment"], env_extra=BOTH_KEYS)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(self.proxy.requests_for(elsewhere), [])
        details = detail_lines(out.stderr)
        self.assertEqual(details["fred"], (0, "answered HTTP 302"))
        self.assertEqual(details["datagov"], (0, "answered HTTP 307"))
        self.assertEqual(details["dbnomics"], (2, "ok"))
        self.assert_keys_nowhere(out)

    def assert_keys_nowhere(self, out) -> None:
        self.assertSecretsNowhere(out, [FRED_KEY, DATAGOV_KEY])


if __name__ == "__main__":
    unittest.main()
