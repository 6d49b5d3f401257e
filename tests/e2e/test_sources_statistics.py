"""End-to-end tests of the statistics, economics and finance sources built on
their own adapters: the listings of Eurostat, the World Bank, Fiscal Data,
the Census Bureau and the WHO downloaded and stored by `cache warm`, and the
Data Commons and Our World in Data searches, with the Data Commons key sent
in its header and nowhere else, and its absence reported before any request."""

from __future__ import annotations

import json
import unittest

from harness import Answer, ProxyTestCase, detail_lines

DC_KEY = "dc_secret_key_4711"

EUROSTAT = ("ec.europa.eu", "/eurostat/api/dissemination/catalogue/toc/txt")
WORLDBANK = ("api.worldbank.org", "/v2/indicator")
FISCAL_DATA = ("api.fiscaldata.treasury.gov", "/services/dtg/metadata/")
CENSUS = ("api.census.gov", "/data.json")
WHO = ("ghoapi.azureedge.net", "/api/Indicator")
DATACOMMONS = ("api.datacommons.org", "/v2/resolve")
OWID = ("ourworldindata.org", "/api/search")

LISTINGS = ["eurostat", "worldbank", "census", "who", "fiscal-data"]
SEARCHES = ["datacommons", "owid"]


def toc_row(indent: int, title: str, code: str, kind: str, updated: str = " ") -> str:
    return f'"{" " * indent}{title}"\t"{code}"\t"{kind}"\t"{updated}"\t" "\t""\t""\t""'


EUROSTAT_TOC = "\r\n".join([
    '"title"\t"code"\t"type"\t"last update of data"\t"last table structure change"\t"data start"\t"data end"\t"values"',
    toc_row(0, "Database by themes", "data", "folder"),
    toc_row(4, "General and regional statistics", "general", "folder"),
    toc_row(8, "Business and consumer surveys", "ei_bcs", "folder"),
    toc_row(12, "Consumers - monthly data", "ei_bsco_m", "dataset", "30.01.2025"),
    toc_row(4, "Economy and finance", "economy", "folder"),
    toc_row(8, "GDP and main components", "nama_10_gdp", "dataset", "3.1.2025"),
    toc_row(0, "Tables by themes", "tables", "folder"),
    toc_row(4, "Economy", "t_economy", "folder"),
    toc_row(8, "Real GDP growth rate", "tec00115", "table", "15.01.2025"),
    toc_row(8, "GDP and main components", "nama_10_gdp", "dataset", "3.1.2025"),
]) + "\r\n"

WORLDBANK_ANSWER = [
    {"page": 1, "pages": 1, "per_page": "40000", "total": 2},
    [
        {"id": "NY.GDP.MKTP.KD.ZG", "name": "GDP growth (annual %)", "unit": "",
         "source": {"id": "2", "value": "World Development Indicators"},
         "sourceNote": "Annual percentage growth rate of GDP at market prices based on constant local currency.",
         "topics": [{"id": "3", "value": "Economy & Growth"}]},
        {"id": "GDP.GROWTH.ARCHIVE", "name": "GDP growth, archived", "unit": "",
         "source": {"id": "57", "value": "WDI Database Archives"}, "sourceNote": ""},
    ],
]

FISCAL_ANSWER = [
    {"dataset_path": "debt-to-the-penny", "title": "Debt to the Penny", "publisher": "Bureau of the Fiscal Service",
     "short_description": "Total public debt outstanding, each day.",
     "apis": [{"last_updated": "2025-02-03"}, {"last_updated": "2025-03-01"}, {"last_updated": "2024-12-31"}]},
]

CENSUS_ANSWER = {
    "@type": "dcat:Catalog",
    "dataset": [
        {"title": "Annual Business Survey: GDP Related Estimates", "c_vintage": 2019,
         "description": "Business characteristics.", "modified": "2021-04-05 10:00:00.0",
         "license": "https://creativecommons.org/publicdomain/zero/1.0/",
         "distribution": [{"accessURL": "http://api.census.gov/data/2019/abscs", "format": "API"}]},
    ],
}

WHO_ANSWER = {
    "@odata.context": "https://ghoapi.azureedge.net/api/$metadata#Indicator",
    "value": [
        {"IndicatorCode": "NCD_GDP", "IndicatorName": "Health spending as share of GDP"},
        {"IndicatorCode": "OLD_GDP", "IndicatorName": "Archived, see NCD_GDP"},
    ],
}

DATACOMMONS_ANSWER = {
    "entities": [
        {"node": "gdp growth", "candidates": [
            {"dcid": "GrowthRate_Amount_EconomicActivity_GrossDomesticProduction", "name": "GDP growth rate",
             "typeOf": ["StatisticalVariable"]},
            {"dcid": "dc/topic/Economy", "name": "Economy", "typeOf": ["Topic"]},
        ]},
        {"node": "other", "candidates": [{"dcid": "Other", "typeOf": ["StatisticalVariable"]}]},
    ],
}

OWID_ANSWER = {
    "results": [
        {"type": "article", "title": "Economic growth", "slug": "economic-growth"},
        {"type": "chart", "title": "GDP growth", "variantName": "Per capita", "slug": "gdp-growth-per-capita",
         "subtitle": "Annual growth of GDP per person.", "updatedAt": "2024-06-20T08:00:00.000Z"},
    ],
}


class StatisticsSourcesCase(ProxyTestCase):
    def route_listings(self) -> None:
        self.proxy.route(*EUROSTAT, Answer(body=EUROSTAT_TOC.encode(), headers={"Content-Type": "text/plain"}),
                         query={"lang": "en"})
        self.proxy.route(*WORLDBANK, Answer.json(WORLDBANK_ANSWER), query={"format": "json", "per_page": "40000"})
        self.proxy.route(*FISCAL_DATA, Answer.json(FISCAL_ANSWER))
        self.proxy.route(*CENSUS, Answer.json(CENSUS_ANSWER))
        self.proxy.route(*WHO, Answer.json(WHO_ANSWER))

    def route_searches(self) -> None:
        self.proxy.route(*DATACOMMONS, Answer.json(DATACOMMONS_ANSWER))
        self.proxy.route(*OWID, Answer.json(OWID_ANSWER))


class ListingsTest(StatisticsSourcesCase):
    def test_cache_warm_stores_all_five_listings(self):
        self.route_listings()
        out = self.run_vlk(["--json", "cache", "warm", "--source", ",".join(LISTINGS)])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertNoUnmatched()
        self.assertEqual(json.loads(out.stdout)["catalogs"],
                         [{"id": "worldbank", "entries": 2}, {"id": "eurostat", "entries": 3},
                          {"id": "fiscal-data", "entries": 1}, {"id": "census", "entries": 1},
                          {"id": "who", "entries": 1}])

        self.assertEqual(self.catalog("eurostat"), [
            {"title": "Consumers - monthly data",
             "url": "https://ec.europa.eu/eurostat/databrowser/view/ei_bsco_m/default/table",
             "description": "ei_bsco_m: General and regional statistics > Business and consumer surveys",
             "publisher": "Eurostat", "updated": "2025-01-30"},
            {"title": "GDP and main components",
             "url": "https://ec.europa.eu/eurostat/databrowser/view/nama_10_gdp/default/table",
             "description": "nama_10_gdp: Economy and finance", "publisher": "Eurostat", "updated": "2025-01-03"},
            {"title": "Real GDP growth rate",
             "url": "https://ec.europa.eu/eurostat/databrowser/view/tec00115/default/table",
             "description": "tec00115: Economy", "publisher": "Eurostat", "updated": "2025-01-15"},
        ])
        self.assertEqual([(r["url"], r.get("publisher")) for r in self.catalog("worldbank")], [
            ("https://data.worldbank.org/indicator/NY.GDP.MKTP.KD.ZG", "World Development Indicators"),
            ("https://api.worldbank.org/v2/indicator/GDP.GROWTH.ARCHIVE?source=57&format=json",
             "WDI Database Archives"),
        ])
        self.assertEqual(self.catalog("fiscal-data"), [
            {"title": "Debt to the Penny", "url": "https://fiscaldata.treasury.gov/datasets/debt-to-the-penny/",
             "description": "Total public debt outstanding, each day.",
             "publisher": "U.S. Treasury, Bureau of the Fiscal Service", "updated": "2025-03-01"}])
        self.assertEqual(self.catalog("census"), [
            {"title": "Annual Business Survey: GDP Related Estimates (2019)",
             "url": "https://api.census.gov/data/2019/abscs.html", "description": "Business characteristics.",
             "publisher": "U.S. Census Bureau", "license": "https://creativecommons.org/publicdomain/zero/1.0/",
             "updated": "2021-04-05"}])
        self.assertEqual(self.catalog("who"), [
            {"title": "Health spending as share of GDP", "url": "https://ghoapi.azureedge.net/api/NCD_GDP",
             "publisher": "World Health Organization"}])

        [toc] = self.proxy.requests_for(*EUROSTAT)
        self.assertNotEqual(toc.header("Accept"), "application/json")
        for host, path in (WORLDBANK, FISCAL_DATA, CENSUS, WHO):
            [request] = self.proxy.requests_for(host, path)
            self.assertEqual(request.method, "GET")
            self.assertEqual(request.header("Accept"), "application/json", host)

    def test_stored_dates_sort_newest_first_as_texts(self):
        self.route_listings()
        out = self.run_vlk(["search", "-s", "eurostat", "--sort", "newest", "--plain", "gdp"])
        self.assertEqual(out.returncode, 0, out.stderr)
        urls = [line for line in out.stdout.splitlines() if "databrowser" in line]
        self.assertEqual(len(urls), 2, out.stdout)
        self.assertIn("tec00115", urls[0])  # 2025-01-15 before 2025-01-03
        self.assertIn("nama_10_gdp", urls[1])

    def test_a_listing_without_its_list_is_a_shape_failure(self):
        self.proxy.route(*WORLDBANK, Answer.json([{"message": [{"id": "120", "value": "Invalid value"}]}]))
        self.proxy.route(*EUROSTAT, Answer(body=EUROSTAT_TOC.splitlines()[0].encode()))
        out = self.run_vlk(["cache", "warm", "--source", "worldbank,eurostat"])
        self.assertEqual(out.returncode, 1)
        self.assertIn("worldbank: returned an unexpected shape: no indicator list", out.stderr)
        self.assertIn("eurostat: returned an unexpected shape: no datasets in the table of contents", out.stderr)


class KeyedSearchTest(StatisticsSourcesCase):
    def test_without_the_key_data_commons_is_not_asked(self):
        self.route_searches()
        out = self.run_vlk(["search", "-s", ",".join(SEARCHES), "-v", "gdp", "growth"],
                           env_extra={"DATACOMMONS_API_KEY": None})
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(self.proxy.requests_for(DATACOMMONS[0]), [])
        details = detail_lines(out.stderr)
        self.assertEqual(details["datacommons"].status, "needs $DATACOMMONS_API_KEY")
        self.assertEqual(details["owid"].status, "ok")
        self.assertIn("1 needs a key, see `velkaris doctor`", out.stderr)
        self.assertIn("GDP growth (Per capita)", out.stdout)

    def test_all_seven_at_once_with_the_key_only_in_its_header(self):
        self.route_listings()
        self.route_searches()
        out = self.run_vlk(["--json", "-v", "search", "-s", ",".join(LISTINGS + SEARCHES), "-n", "50", "gdp",
                            "growth"], env_extra={"DATACOMMONS_API_KEY": DC_KEY})
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertNoUnmatched()
        doc = json.loads(out.stdout)
        self.assertEqual({s["id"]: s["status"] for s in doc["sources"]}, {sid: "ok" for sid in LISTINGS + SEARCHES})
        urls = {r["url"] for r in doc["results"]}
        self.assertIn("https://datacommons.org/browser/GrowthRate_Amount_EconomicActivity_GrossDomesticProduction",
                      urls)
        self.assertIn("https://ourworldindata.org/grapher/gdp-growth-per-capita", urls)
        self.assertNotIn("https://datacommons.org/browser/Other", urls)  # second entity

        [resolve] = self.proxy.requests_for(*DATACOMMONS)
        self.assertEqual(resolve.query_pairs(), [("nodes", "gdp growth"), ("resolver", "indicator")])
        self.assertEqual(resolve.header("X-API-Key"), DC_KEY)
        for request in self.proxy.requests:
            if request.host != DATACOMMONS[0]:
                self.assertIsNone(request.header("X-API-Key"), request.host)
            self.assertNotIn(DC_KEY, request.target, request.host)
        [owid] = self.proxy.requests_for(*OWID)
        self.assertEqual(owid.query_pairs(), [("q", "gdp growth"), ("hitsPerPage", "10")])

        self.assertNotIn(DC_KEY, out.stdout + out.stderr)
        files = self.cache_files()
        self.assertTrue(any(p.parent.name == "catalogs" for p in files))
        self.assertTrue(any(p.parent.name != "catalogs" for p in files))
        for path in files:
            self.assertNotIn(DC_KEY.encode(), path.read_bytes(), path)

    def test_a_rejected_key_reads_as_unauthorized_without_the_key_or_the_address(self):
        self.proxy.route(*DATACOMMONS, Answer.json({"error": "invalid key"}, status=403))
        out = self.run_vlk(["-v", "search", "-s", "datacommons", "gdp"], env_extra={"DATACOMMONS_API_KEY": DC_KEY})
        self.assertEqual(out.returncode, 1, out.stderr)
        self.assertNotIn(DC_KEY, out.stdout + out.stderr)
        self.assertNotIn("api.datacommons.org", out.stderr)
        self.assertNotIn("/v2/resolve", out.stderr)
        for path in self.cache_files():
            self.assertNotIn(DC_KEY.encode(), path.read_bytes(), path)


if __name__ == "__main__":
    unittest.main()
