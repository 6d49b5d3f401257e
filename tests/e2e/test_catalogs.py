"""End-to-end tests of catalog sources with the real binary and the fixture
proxy: STAC paging and SDMX reading through `cache warm`, a search that
answers from an expired catalog and hands the download to a detached
`cache warm` child, the warming claim between two searches, and how a
missing catalog is waited for or not."""

from __future__ import annotations

import json
import os
import select
import subprocess
import time
import unittest

from harness import Answer, ProxyTestCase, clean_env, detail_lines, run_vlk, vlk_bin

DAY_S = 86400
STAC = {
    "earth-search": ("earth-search.aws.element84.com", "/v1/collections"),
    "planetary-computer": ("planetarycomputer.microsoft.com", "/api/stac/v1/collections"),
}
SDMX = {
    "imf": ("api.imf.org", "/external/sdmx/2.1/dataflow"),
    "ecb": ("data-api.ecb.europa.eu", "/service/dataflow"),
}


def registry_ids() -> tuple[list[str], list[str]]:
    """All source ids and the catalog ids, from the command-surface description."""
    out = run_vlk(["help", "--json"])
    surface = json.loads(out.stdout)
    commands = {c["name"]: c for c in surface["command"]["commands"]}
    search_ids = next(a["values"] for a in commands["search"]["args"] if a["long"] == "source")
    cache = {c["name"]: c for c in commands["cache"]["commands"]}
    warm_ids = next(a["values"] for a in cache["warm"]["args"] if a["long"] == "source")
    return search_ids, warm_ids


def collection(cid: str, **extra) -> dict:
    return {"id": cid, "title": f"Collection {cid}", **extra}


def stac_page(collections: list, links: list | None = None) -> Answer:
    return Answer.json({"collections": collections, "links": links or []})


def sdmx_message(*flows: tuple[str, str, str]) -> str:
    """flows: (id, agency, English name)."""
    body = "".join(
        f'<str:Dataflow id="{fid}" agencyID="{agency}" version="1.0">'
        f'<com:Name xml:lang="fr">nom</com:Name><com:Name xml:lang="en">{name}</com:Name>'
        f"</str:Dataflow>" for fid, agency, name in flows)
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<mes:Structure xmlns:mes="urn:mes" xmlns:str="urn:str" xmlns:com="urn:com">'
            f"<mes:Structures><str:Dataflows>{body}</str:Dataflows></mes:Structures></mes:Structure>")


def sdmx_answer(*flows, **kw) -> Answer:
    return Answer(body=sdmx_message(*flows).encode(), headers={"Content-Type": "application/xml"}, **kw)


class CatalogCase(ProxyTestCase):
    def setUp(self) -> None:
        super().setUp()
        self.all_ids, self.catalog_ids = registry_ids()

    def cache_path(self, *parts: str) -> str:
        return os.path.join(self.home.cache_dir, *parts)

    def write_catalog(self, sid: str, records: list, age_s: int = 0) -> None:
        os.makedirs(self.cache_path("catalogs"), exist_ok=True)
        envelope = {"stored": int(time.time()) - age_s, "version": "0.9.0", "value": records}
        with open(self.cache_path("catalogs", f"{sid}.json"), "w", encoding="utf-8") as f:
            json.dump(envelope, f)

    def only(self, *keep: str) -> list[str]:
        """-x with every other source, so the search selects `keep` without -s."""
        return ["-x", ",".join(i for i in self.all_ids if i not in keep)]

    def warm_children(self) -> list[int]:
        """Live `cache warm` processes that use this test's cache directory."""
        wanted = f"VELKARIS_CACHE_DIR={self.home.cache_dir}".encode()
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open(f"/proc/{name}/cmdline", "rb") as f:
                    argv = f.read().split(b"\0")
                with open(f"/proc/{name}/environ", "rb") as f:
                    environ = f.read().split(b"\0")
                with open(f"/proc/{name}/stat", "rb") as f:
                    state = f.read().rsplit(b")", 1)[1].split()[0]
            except OSError:
                continue
            if b"warm" in argv and wanted in environ and state != b"Z":
                found.append(int(name))
        return found

    def wait_until(self, condition, timeout_s: float = 30, what: str = "condition") -> None:
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.05)
        self.fail(f"timed out waiting for {what}")


class StacPagingTest(CatalogCase):
    def test_next_links_licences_dois_and_landing_addresses(self):
        host, path = STAC["earth-search"]
        first = stac_page(
            [collection("s2", license="proprietary", **{"sci:doi": "10.5066/SHARED"}),
             collection("l8", license="Proprietary", **{"sci:doi": "10.5066/OWN"}),
             {"id": "  "}],
            [{"rel": "Next", "href": f"https://{host}/wrong"},
             {"rel": "next", "href": "   "},
             {"rel": "next", "href": f"https://{host}/page-2"}])
        self.proxy.route(host, path, first, query={"limit": "1000"})
        self.proxy.route(host, "/page-2", stac_page([collection("dem", license="CC-BY-4.0",
                                                                **{"sci:doi": "https://doi.org/10.5066/shared"}),
                                                     collection("ndvi", license="various")]))
        phost, ppath = STAC["planetary-computer"]
        self.proxy.route(phost, ppath, stac_page([collection("naip")]), query={"limit": "1000"})

        out = self.run_vlk(["--json", "cache", "warm", "-s", "planetary-computer,earth-search"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertNoUnmatched()
        self.assertEqual(json.loads(out.stdout)["catalogs"],
                         [{"id": "planetary-computer", "entries": 1}, {"id": "earth-search", "entries": 4}])
        self.assertEqual([r.path for r in self.proxy.requests_for(host)], [path, "/page-2"])
        self.assertEqual(self.proxy.requests_for(host)[0].query_pairs(), [("limit", "1000")])

        records = {r["title"]: r for r in self.catalog("earth-search")}
        self.assertEqual(list(records), ["Collection s2", "Collection l8", "Collection dem", "Collection ndvi"])
        self.assertNotIn("doi", records["Collection s2"])  # shared with dem, across pages
        self.assertNotIn("doi", records["Collection dem"])
        self.assertEqual(records["Collection l8"]["doi"], "10.5066/own")
        self.assertNotIn("license", records["Collection s2"])
        self.assertEqual(records["Collection l8"]["license"], "Proprietary")
        self.assertEqual(records["Collection dem"]["license"], "CC-BY-4.0")
        self.assertNotIn("license", records["Collection ndvi"])
        self.assertEqual(records["Collection s2"]["url"], f"https://{host}{path}/s2")
        self.assertEqual(records["Collection s2"]["publisher"], "Element 84")
        [naip] = self.catalog("planetary-computer")
        self.assertEqual(naip["url"], "https://planetarycomputer.microsoft.com/dataset/naip")

    def test_a_catalog_that_always_has_a_next_page_is_asked_fifty_times(self):
        host, path = STAC["earth-search"]
        self.proxy.route(host, path + "*", stac_page([collection("x")], [{"rel": "next", "href": f"https://{host}{path}/more"}]))
        out = self.run_vlk(["--json", "cache", "warm", "-s", "earth-search"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(json.loads(out.stdout)["catalogs"], [{"id": "earth-search", "entries": 50}])
        self.assertEqual(len(self.proxy.requests_for(host)), 50)


class SdmxDownloadTest(CatalogCase):
    def test_dataflows_become_records_by_the_agency_rules(self):
        host, path = SDMX["imf"]
        self.proxy.route(host, path, sdmx_answer(("CPI", "IMF.STA", "Consumer &#233;prices"), ("SDG", "IMF.STA", "x"),
                                                 ("GDP_VINTAGE", "IMF.STA", "x"), ("NA_MAIN_X", "IMF.STA", "National")))
        ehost, epath = SDMX["ecb"]
        self.proxy.route(ehost, epath, sdmx_answer(("EXR", "ECB", "Exchange rates"), ("X", "ECB.DISS", "hidden")))
        out = self.run_vlk(["cache", "warm", "-s", "imf,ecb"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout, "imf                    2 entries\necb                    1 entries\n")
        [req] = self.proxy.requests_for(host)
        self.assertEqual(req.header("Accept"), "application/vnd.sdmx.structure+xml;version=2.1")
        titles = [r["title"] for r in self.catalog("imf")]
        self.assertEqual(titles, ["Consumer \u00e9prices", "National"])
        [exr] = self.catalog("ecb")
        self.assertEqual(exr["url"], "https://data.ecb.europa.eu/data/datasets/EXR/data-information")

    def test_malformed_message(self):
        host, path = SDMX["imf"]
        self.proxy.route(host, path, Answer(body=b"<mes:Structure xmlns:mes='urn:m'></mes:Structuer>"))
        out = self.run_vlk(["cache", "warm", "-s", "imf"])
        self.assertEqual(out.returncode, 1)
        self.assertIn("imf: returned an unexpected shape: bad SDMX-ML: an end tag does not match its start tag",
                      out.stderr)
        self.assertNotIn("Structuer", out.stderr)


class BackgroundRefreshTest(CatalogCase):
    OLD = 8 * DAY_S

    def expired_ecb(self) -> None:
        self.write_catalog("ecb", [{"title": "Old exchange rates", "url": "https://data.example/old"}], age_s=self.OLD)

    def test_expired_catalog_answers_at_once_and_a_detached_child_refreshes_it(self):
        self.expired_ecb()
        host, path = SDMX["ecb"]
        self.proxy.route(host, path, sdmx_answer(("EXR", "ECB", "New exchange rates"), delay_s=4))

        # The search gets one more inheritable descriptor, the write end of a
        # pipe: the child must not inherit it, or the read end below would see
        # no end of file until the child is done.
        read_end, write_end = os.pipe()
        started = time.monotonic()
        search = subprocess.Popen([vlk_bin(), "-v", "search", "exchange", "rates", *self.only("ecb")],
                                  env=clean_env(self.home.home, self.home.cache_dir, self.vlk_env()),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  text=True, pass_fds=(write_end,))
        os.close(write_end)
        stdout, stderr = search.communicate(timeout=30)
        took = time.monotonic() - started
        out = subprocess.CompletedProcess(search.args, search.returncode, stdout, stderr)
        readable, _, _ = select.select([read_end], [], [], 1.0)
        self.assertTrue(readable and os.read(read_end, 1) == b"", "the child holds an inherited descriptor")
        os.close(read_end)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertLess(took, 3.5, "the search waited for the background download")
        self.assertEqual(detail_lines(out.stderr)["ecb"].status, "expired catalog")
        self.assertIn("Old exchange rates", out.stdout)

        # The claim and the child, while the child waits for the slow answer.
        self.assertTrue(os.path.exists(self.cache_path("warming", "ecb.json")))
        self.wait_until(lambda: self.warm_children(), 5, "the cache warm child")
        [child] = self.warm_children()
        with open(f"/proc/{child}/cmdline", "rb") as f:
            argv = f.read().rstrip(b"\0").split(b"\0")
        self.assertEqual(argv[1:], [b"--quiet", b"cache", b"warm", b"--source", b"ecb"])
        self.assertEqual(os.path.realpath(os.fsdecode(argv[0])), os.path.realpath(vlk_bin()))
        self.assertEqual(os.getpgid(child), child)
        self.assertNotEqual(os.getpgid(child), os.getpgid(0))
        for fd in (0, 1, 2):
            self.assertEqual(os.readlink(f"/proc/{child}/fd/{fd}"), "/dev/null")
        with open(f"/proc/{child}/environ", "rb") as f:
            environ = f.read().split(b"\0")
        self.assertIn(f"VELKARIS_CACHE_DIR={self.home.cache_dir}".encode(), environ)
        self.assertEqual(len([e for e in environ if e.startswith(b"VELKARIS_CACHE_DIR=")]), 1)

        self.wait_until(lambda: not self.warm_children(), 30, "the child to finish")
        catalog = self.stored_catalog("ecb")
        self.assertGreater(catalog["stored"], time.time() - 60)
        self.assertEqual([r["title"] for r in catalog["value"]], ["New exchange rates"])
        self.assertFalse(os.path.exists(self.cache_path("warming", "ecb.json")))
        self.assertFalse(os.path.exists(self.cache_path("failures", "ecb.json")))

    def test_a_failed_background_download_is_recorded_and_reported(self):
        self.expired_ecb()
        host, path = SDMX["ecb"]
        self.proxy.route(host, path, Answer(status=503))
        out = self.run_vlk(["search", "exchange", *self.only("ecb")])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.wait_until(lambda: os.path.exists(self.cache_path("failures", "ecb.json")), 30, "the failure record")
        self.wait_until(lambda: not self.warm_children(), 30, "the child to finish")
        with open(self.cache_path("failures", "ecb.json"), encoding="utf-8") as f:
            record = json.load(f)
        self.assertEqual(list(record), ["stored", "version", "value"])
        self.assertEqual(record["value"], "answered HTTP 503")
        self.assertTrue(os.path.exists(self.cache_path("warming", "ecb.json")), "the marker of a failed download stays")

        again = self.run_vlk(["search", "exchange", *self.only("ecb")])
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn("ecb was searched from an expired catalog; its last download failed (answered HTTP 503)",
                      again.stderr)
        time.sleep(0.5)
        self.assertEqual(len(self.proxy.requests_for(host)), 1, "the fresh marker kept a second child away")

    def test_two_searches_started_together_claim_a_catalog_once(self):
        self.expired_ecb()
        host, path = SDMX["ecb"]
        self.proxy.route(host, path, sdmx_answer(("EXR", "ECB", "Exchange rates"), delay_s=2))
        full_env = clean_env(self.home.home, self.home.cache_dir, self.vlk_env())
        searches = [subprocess.Popen([vlk_bin(), "search", "exchange", *self.only("ecb")], env=full_env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    for _ in range(2)]
        for search in searches:
            _, err = search.communicate(timeout=30)
            self.assertEqual(search.returncode, 0, err)
        self.assertLessEqual(len(self.warm_children()), 1)
        self.wait_until(lambda: not self.warm_children(), 30, "the child to finish")
        self.assertEqual(len(self.proxy.requests_for(host)), 1)
        self.assertFalse(os.path.exists(self.cache_path("warming", "ecb.json")))


class MissingCatalogTest(CatalogCase):
    def test_a_slow_missing_catalog_does_not_hold_the_search_back(self):
        self.write_catalog("imf", [{"title": "Exchange rate regimes", "url": "https://data.example/imf"}])
        host, path = SDMX["ecb"]
        self.proxy.route(host, path, sdmx_answer(("EXR", "ECB", "Exchange rates"), delay_s=6))
        started = time.monotonic()
        out = self.run_vlk(["-v", "search", "exchange", *self.only("ecb", "imf")])
        took = time.monotonic() - started
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertLess(took, 5)
        lines = detail_lines(out.stderr)
        self.assertEqual(lines["ecb"].status, "downloading its catalog")
        self.assertEqual(lines["imf"].status, "ok")
        self.assertIn("Exchange rate regimes", out.stdout)
        # The download goes on in a child for the next search.
        self.assertTrue(os.path.exists(self.cache_path("warming", "ecb.json")))
        self.wait_until(lambda: os.path.exists(self.cache_path("catalogs", "ecb.json")), 30, "the ecb catalog")
        self.wait_until(lambda: not self.warm_children(), 30, "the child to finish")

    def test_naming_the_source_waits_for_the_inline_download(self):
        host, path = SDMX["ecb"]
        self.proxy.route(host, path, sdmx_answer(("EXR", "ECB", "Exchange rates"), delay_s=2))
        started = time.monotonic()
        out = self.run_vlk(["-v", "search", "-s", "ecb", "exchange"])
        took = time.monotonic() - started
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertGreaterEqual(took, 2)
        self.assertEqual(detail_lines(out.stderr)["ecb"].status, "ok")
        self.assertIn("Exchange rates", out.stdout)
        self.assertEqual(self.catalog("ecb")[0]["title"], "Exchange rates")
        self.assertFalse(os.path.exists(self.cache_path("warming", "ecb.json")))
        self.assertEqual(self.warm_children(), [])


class OutageTest(CatalogCase):
    """An outage marker stops requests, never the search of a stored catalog."""

    def write_outage(self, sid: str) -> None:
        os.makedirs(self.cache_path("outages"), exist_ok=True)
        with open(self.cache_path("outages", f"{sid}.json"), "w", encoding="utf-8") as f:
            json.dump({"stored": int(time.time()), "version": "0.9.0", "value": None}, f)

    def test_a_recent_outage_does_not_hide_a_stored_catalog(self):
        self.write_catalog("ecb", [{"title": "Exchange rates", "url": "https://data.example/exr"}])
        self.write_outage("ecb")
        out = self.run_vlk(["-v", "search", "exchange", *self.only("ecb")])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(detail_lines(out.stderr)["ecb"].status, "ok")
        self.assertIn("Exchange rates", out.stdout)
        self.assertEqual(self.proxy.requests, [])

    def test_outage_then_warm_then_search_answers_from_the_catalog(self):
        host, path = SDMX["ecb"]
        self.proxy.route(host, path, Answer(status=503))
        failed = self.run_vlk(["-v", "search", "exchange", *self.only("ecb")])
        self.assertNotEqual(failed.returncode, 0, failed.stderr)
        self.assertTrue(os.path.exists(self.cache_path("outages", "ecb.json")), failed.stderr)

        self.proxy.route(host, path, sdmx_answer(("EXR", "ECB", "Exchange rates")))
        warmed = self.run_vlk(["cache", "warm", "-s", "ecb"])
        self.assertEqual(warmed.returncode, 0, warmed.stderr)
        self.assertFalse(os.path.exists(self.cache_path("outages", "ecb.json")), "storing the catalog ends the outage")

        self.proxy.clear_log()
        out = self.run_vlk(["-v", "search", "exchange", *self.only("ecb")])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(detail_lines(out.stderr)["ecb"].status, "ok")
        self.assertIn("Exchange rates", out.stdout)
        self.assertEqual(self.proxy.requests_for(host), [])


if __name__ == "__main__":
    unittest.main()
