"""End-to-end tests of the research sources Figshare, OSF and Mendeley Data
with the real binary and the loopback fixture proxy: Mendeley Data is asked
only when it is named. (Zenodo's cases live with the aggregators it is asked
with, the Dataverse installations' in test_search.)"""

from __future__ import annotations

import json
import unittest

from harness import Answer, ProxyTestCase, listed_sources

FIGSHARE = [
    {"title": "Unemployment by region", "url_public_html": "https://figshare.com/articles/dataset/u/1",
     "doi": "10.6084/M9.FIGSHARE.1", "published_date": "2021-04-05T00:00:00Z"},
]
OSF = {"data": [
    {"@id": "https://osf.io/ab12c", "title": [{"@value": "Unemployment survey"}],
     "identifier": [{"@value": "https://osf.io/ab12c"}, {"@value": "https://doi.org/10.17605/OSF.IO/AB12C"}],
     "dateModified": [{"@value": "2022-01-02"}]},
]}
MENDELEY = {"records": [
    {"title": "Unemployment spells", "url": "https://data.mendeley.com/datasets/m1/1", "doi": ["10.17632/M1.1"],
     "source": {"name": "Mendeley Data"}},
]}
RESEARCH_ROUTES = {
    "figshare": ("api.figshare.com", "/v2/articles/search", FIGSHARE),
    "osf": ("share.osf.io", "/trove/index-card-search", OSF),
    "mendeley": ("data.mendeley.com", "/api/research-data/search", MENDELEY),
}


class ResearchSourcesTest(ProxyTestCase):
    def route_all(self) -> None:
        for host, path, body in RESEARCH_ROUTES.values():
            self.proxy.route(host, path, Answer.json(body))

    def test_mendeley_is_asked_only_when_named(self):
        self.route_all()
        others = [row["id"] for row in listed_sources()
                  if row["category"] == "research" and not row["opt_in"] and row["id"] not in RESEARCH_ROUTES]
        out = self.run_vlk(["search", "-c", "research", "-x", ",".join(others), "unemployment", "--json"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual({s["id"] for s in json.loads(out.stdout)["sources"]}, set(RESEARCH_ROUTES) - {"mendeley"})
        self.assertEqual(self.proxy.requests_for("data.mendeley.com"), [])


if __name__ == "__main__":
    unittest.main()
