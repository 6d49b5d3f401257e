"""End-to-end tests of the life-science sources with the real binary and the
loopback fixture proxy: an NCBI key travels only as NCBI GEO's api_key pair,
never into output, events or the cache, even when an error echoes it. (GEO's
and OmicsDI's search cases live with the geospatial and ecology sources they
are asked with.)"""

from __future__ import annotations

import unittest

from harness import Answer, ProxyTestCase
from test_sources_geospatial_ecology import EUTILS, SOURCES, route_seven

NCBI_KEY = "ncbi_secret_key_0815"


class LifeSciencesSourcesTest(ProxyTestCase):
    def test_the_ncbi_key_goes_only_to_e_utilities_and_nowhere_else(self):
        route_seven(self.proxy)
        out = self.run_vlk(["search", "-s", SOURCES, "-v", "sea", "ice", "--json"],
                           env_extra={"NCBI_API_KEY": NCBI_KEY})
        self.assertEqual(out.returncode, 0, out.stderr)
        for request in self.proxy.requests:
            pairs = request.query_pairs()
            if request.host == EUTILS:
                self.assertEqual(pairs[3], ("api_key", NCBI_KEY))
            else:
                self.assertNotIn(NCBI_KEY, request.url, request.host)
            self.assertIsNone(request.header("Authorization"), request.host)
        self.assertNotIn(NCBI_KEY, out.stdout + out.stderr)
        cached = self.cache_files()
        self.assertTrue(any(p.parent.name == "queries" and p.name.startswith("geo-") for p in cached), cached)
        for path in cached:
            self.assertNotIn(NCBI_KEY.encode(), path.read_bytes(), path)

    def test_an_error_that_echoes_the_key_shows_it_nowhere(self):
        echo = {"error": f"API key invalid: {NCBI_KEY}", "api-key": NCBI_KEY, "type": "invalid"}
        self.proxy.route(EUTILS, "/entrez/eutils/esearch.fcgi", Answer.json(echo))
        for extra in (["--json"], ["-v"]):
            with self.subTest(flags=extra):
                out = self.run_vlk(["search", "-s", "geo", "--refresh", "sea", "ice", *extra],
                                   env_extra={"NCBI_API_KEY": NCBI_KEY})
                self.assertEqual(out.returncode, 1, out.stderr)
                self.assertIn("API key invalid: ***", out.stderr)
                self.assertNotIn(NCBI_KEY, out.stdout + out.stderr)
        self.assertEqual(len(self.proxy.requests_for(EUTILS, "/entrez/eutils/esummary.fcgi")), 0)
        for path in self.cache_files():
            self.assertNotIn(NCBI_KEY.encode(), path.read_bytes(), path)


if __name__ == "__main__":
    unittest.main()
