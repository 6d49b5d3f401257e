"""End-to-end tests of the geospatial and ecology search sources: the real
binary asks NASA CMR, NOAA NCEI, PANGAEA, DataONE and GBIF, together with the
life-science sources NCBI GEO (in its two E-utilities steps) and OmicsDI,
through the loopback fixture proxy in one search, and a rejected query is asked
once more in plain words."""

from __future__ import annotations

import json
import unittest

from harness import Answer, ProxyTestCase

SOURCES = "cmr,ncei,geo,pangaea,dataone,gbif,omicsdi"
EUTILS = "eutils.ncbi.nlm.nih.gov"

CMR = {"items": [
    {"meta": {"concept-id": "C1-NSIDC", "revision-date": "2024-01-01T00:00:00Z"},
     "umm": {"EntryTitle": "MODIS sea ice extent", "DOI": {"DOI": "10.5067/MODIS/MOD29.061"},
             "DataCenters": [{"Roles": ["DISTRIBUTOR"], "ShortName": "EOSDIS"},
                             {"Roles": ["ARCHIVER"], "ShortName": "NSIDC"}],
             "DataDates": [{"Type": "UPDATE", "Date": "2021-05-06T00:00:00Z"}]}},
]}

NCEI = {"results": [
    {"name": "Sea ice concentration climate record", "fileId": "gov.noaa.ncdc:C00001",
     "organization": {"name": "NOAA NCEI"}},
]}

ESEARCH = {"esearchresult": {"count": "2", "idlist": ["200012", "100034"]}}
ESUMMARY = {"result": {
    "uids": ["200012", "100034"],
    "200012": {"accession": "GSE12", "title": "Sea ice algae transcriptomes", "gse": "12",
               "pdat": "2019/03/07", "summary": "Algae living in sea ice."},
    "100034": {"accession": "GDS34", "title": "Sea ice bacteria profiles", "gse": "56"},
}}

PANGAEA = {"totalCount": 1, "results": [
    {"URI": "doi:10.1594/PANGAEA.900", "html": "<strong>Doe, J (2020):</strong> <a href=\"x\">Sea ice thickness"
     " at station 7</a>.<td class=\"title\">Abstract:</td><td class=\"content\">Drilled ice cores.</td>"},
]}

DATAONE = {"response": {"numFound": 1, "docs": [
    {"id": "doi:10.18739/A2ICE", "title": "Sea ice mass balance buoys", "datasource": "urn:node:ARCTIC",
     "dateUploaded": "2022-02-02T00:00:00Z"},
]}}

GBIF = {"count": 1, "results": [
    {"key": "7f3e-sea-ice", "title": "Sea ice fauna occurrences", "publishingOrganizationTitle": "AWI",
     "license": "http://creativecommons.org/licenses/by/4.0/legalcode"},
]}

OMICSDI = {"count": 1, "datasets": [
    {"source": "metabolights_dataset", "id": "MTBLS9", "title": "Sea ice diatom metabolomes",
     "publicationDate": "2018-08-08"},
]}


def route_seven(proxy) -> None:
    """The seven sources of SOURCES, all on "sea ice"."""
    proxy.route("cmr.earthdata.nasa.gov", "/search/collections.umm_json", Answer.json(CMR))
    proxy.route("www.ncei.noaa.gov", "/access/services/search/v1/datasets", Answer.json(NCEI))
    proxy.route(EUTILS, "/entrez/eutils/esearch.fcgi", Answer.json(ESEARCH))
    proxy.route(EUTILS, "/entrez/eutils/esummary.fcgi", Answer.json(ESUMMARY))
    proxy.route("www.pangaea.de", "/advanced/search.php", Answer.json(PANGAEA))
    proxy.route("cn.dataone.org", "/cn/v2/query/solr/", Answer.json(DATAONE))
    proxy.route("api.gbif.org", "/v1/dataset/search", Answer.json(GBIF))
    proxy.route("www.omicsdi.org", "/ws/dataset/search", Answer.json(OMICSDI))


class GeospatialEcologySourcesTest(ProxyTestCase):
    def route_all(self) -> None:
        route_seven(self.proxy)

    def test_one_search_over_the_seven_sources(self):
        self.route_all()
        out = self.run_vlk(["search", "-s", SOURCES, "sea", "ice", "--json"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertNoUnmatched()
        doc = json.loads(out.stdout)

        statuses = {s["id"]: (s["status"], s["results"]) for s in doc["sources"]}
        self.assertEqual(statuses, {"cmr": ("ok", 1), "ncei": ("ok", 1), "geo": ("ok", 2), "pangaea": ("ok", 1),
                                    "dataone": ("ok", 1), "gbif": ("ok", 1), "omicsdi": ("ok", 1)})
        by_url = {r["url"]: r for r in doc["results"]}
        self.assertEqual(len(by_url), 8, sorted(by_url))

        cmr = by_url["https://cmr.earthdata.nasa.gov/search/concepts/C1-NSIDC.html"]
        self.assertEqual((cmr["publisher"], cmr["doi"], cmr["updated"]),
                         ("NSIDC", "10.5067/modis/mod29.061", "2021-05-06"))
        ncei = by_url["https://www.ncei.noaa.gov/access/metadata/landing-page/bin/iso?id=gov.noaa.ncdc:C00001"]
        self.assertEqual(ncei["publisher"], "NOAA NCEI")
        series = by_url["https://www.ncbi.nlm.nih.gov/geo/query/acc.cgi?acc=GSE12"]
        self.assertEqual((series["publisher"], series["updated"]), ("NCBI GEO", "2019-03-07"))
        self.assertNotIn("aliases", series)
        curated = by_url["https://www.ncbi.nlm.nih.gov/geo/query/acc.cgi?acc=GDS34"]
        self.assertEqual(curated["aliases"], ["https://www.ncbi.nlm.nih.gov/geo/query/acc.cgi?acc=GSE56"])
        pangaea = by_url["https://doi.org/10.1594/pangaea.900"]
        self.assertEqual((pangaea["title"], pangaea["description"]),
                         ("Sea ice thickness at station 7", "Drilled ice cores."))
        dataone = by_url["https://search.dataone.org/view/doi:10.18739/A2ICE"]
        self.assertEqual((dataone["doi"], dataone["publisher"]), ("10.18739/a2ice", "ARCTIC"))
        self.assertEqual(by_url["https://www.gbif.org/dataset/7f3e-sea-ice"]["license"], "CC-BY-4.0")
        omics = by_url["https://www.omicsdi.org/dataset/metabolights_dataset/MTBLS9"]
        self.assertEqual(omics["publisher"], "MetaboLights")

    def test_the_requests_on_the_wire(self):
        self.route_all()
        out = self.run_vlk(["search", "-s", SOURCES, "--per-source", "5", "sea", "ice"])
        self.assertEqual(out.returncode, 0, out.stderr)

        [cmr] = self.proxy.requests_for("cmr.earthdata.nasa.gov")
        self.assertEqual(cmr.query_pairs(), [("keyword", "sea ice"), ("page_size", "5")])
        self.assertEqual(cmr.header("Client-Id"), "velkaris")
        [ncei] = self.proxy.requests_for("www.ncei.noaa.gov")
        self.assertEqual(ncei.query_pairs(), [("text", "sea ice"), ("limit", "5")])
        [esearch, esummary] = self.proxy.requests_for(EUTILS)
        self.assertEqual(esearch.path, "/entrez/eutils/esearch.fcgi")
        self.assertEqual([k for k, _ in esearch.query_pairs()], ["retmode", "tool", "email", "db", "term", "retmax"])
        self.assertEqual(dict(esearch.query_pairs())["term"], "(sea ice) AND (gse[ETYP] OR gds[ETYP])")
        self.assertEqual(esummary.path, "/entrez/eutils/esummary.fcgi")
        self.assertEqual(esummary.query_pairs()[3:], [("db", "gds"), ("id", "200012,100034")])
        [pangaea] = self.proxy.requests_for("www.pangaea.de")
        self.assertEqual(pangaea.query_pairs(), [("q", "sea ice"), ("count", "5")])
        [dataone] = self.proxy.requests_for("cn.dataone.org")
        self.assertEqual(dataone.query_pairs()[0], ("q", "sea AND ice"))
        self.assertEqual(dataone.query_pairs()[3:], [("rows", "5"), ("wt", "json")])
        [gbif] = self.proxy.requests_for("api.gbif.org")
        self.assertEqual(gbif.query_pairs(), [("q", "sea ice"), ("limit", "5")])
        [omicsdi] = self.proxy.requests_for("www.omicsdi.org")
        self.assertEqual(omicsdi.query_pairs(),
                         [("query", 'sea ice NOT repository:"biostudies-literature"'), ("size", "5")])
        for request in self.proxy.requests:
            self.assertEqual((request.method, request.header("Accept")), ("GET", "application/json"), request.host)
            self.assertIsNone(request.header("Authorization"), request.host)

    def test_rejected_queries_are_asked_once_more_in_plain_words(self):
        self.proxy.route_sequence("www.ncei.noaa.gov", "/access/services/search/v1/datasets",
                                  [Answer(status=400), Answer.json(NCEI)])
        self.proxy.route_sequence("www.pangaea.de", "/advanced/search.php", [Answer(status=500), Answer.json(PANGAEA)])
        out = self.run_vlk(["search", "-s", "ncei,pangaea", "title:(sea-ice)", "--json"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual([dict(r.query_pairs())["text"] for r in self.proxy.requests_for("www.ncei.noaa.gov")],
                         ["title:(sea-ice)", "title sea ice"])
        self.assertEqual([dict(r.query_pairs())["q"] for r in self.proxy.requests_for("www.pangaea.de")],
                         ["title:(sea-ice)", "title sea-ice"])
        statuses = {s["id"]: s["status"] for s in json.loads(out.stdout)["sources"]}
        self.assertEqual(statuses, {"ncei": "ok", "pangaea": "ok"})


if __name__ == "__main__":
    unittest.main()
