"""End-to-end tests of `velkaris search`: the real binary asks the family
portals (Dataverse, CKAN, NADA, Socrata, EBI Search) through the loopback
fixture proxy, and we look at its stdout, stderr, exit status, timing and
cache directory."""

from __future__ import annotations

import glob
import json
import os
import re
import subprocess
import time
import unittest

from family_portals import DATAVERSE_HOSTS as DATAVERSE
from family_portals import FAMILY_ROUTES, family_body, search_source_ids
from harness import Answer, ProxyTestCase, detail_lines, listed_sources, run_vlk


def dataverse_by_category() -> list[str]:
    """The five Dataverse rows, chosen by category: -c research less every
    other research row that a default search asks."""
    others = [row["id"] for row in listed_sources()
              if row["category"] == "research" and not row["opt_in"] and row["id"] not in DATAVERSE]
    return ["-c", "research", "-x", ",".join(others)]


ERRORS = {
    "AllFailed": ("every source failed, so there is nothing to show",
                  "check the connection, then `velkaris search ... -v` for each source's error"),
    "Offline": ("no source could be reached; this machine looks offline",
                "check the connection, or add --offline to search what is cached"),
    "Unanswered": ("no source answered before the deadline",
                   "search again in a minute, or add --timeout 0 to wait for every source"),
    "NothingCached": ("nothing cached answers this query",
                      "run it once without --offline, or `velkaris cache warm` while online"),
    "NothingRan": ("none of the chosen sources can run", "`velkaris sources` shows which keys are missing"),
    "Resting": ("every chosen source failed minutes ago and is resting, so none was asked",
                "name them with -s to ask anyway, or add --offline to search what is cached"),
    "NoneSelected": ("no source is left after -s, -c and -x",
                     "`velkaris sources` lists the ids and categories; VELKARIS_EXCLUDE counts as -x"),
}

SEARCH_KEYS = ["schema", "query", "complete", "results", "sources"]
SOURCE_KEYS = ["id", "status", "answered", "results", "ms"]
RESULT_KEY_ORDER = ["title", "url", "description", "publisher", "doi", "license", "updated", "size_bytes",
                    "popularity", "aliases", "sources", "score"]
CACHE_NAME = re.compile(r"^[a-z0-9]+(?:-[a-z0-9]+)*(?:-[0-9a-f]{16})?\.json$")


def family_answer(tag: str, count: int = 2, **kwargs) -> Answer:
    """family_body(tag, count) as an answer; kwargs go to Answer.json."""
    return Answer.json(family_body(tag, count), **kwargs)


def ordered_pairs(text: str):
    return json.loads(text, object_pairs_hook=lambda pairs: pairs)


def all_source_ids() -> list[str]:
    return search_source_ids(json.loads(run_vlk(["--json", "help"]).stdout))


class SearchTestCase(ProxyTestCase):
    def route_sources(self, ids, answer_for=None) -> None:
        for sid in ids:
            host, path = FAMILY_ROUTES[sid]
            self.proxy.route(host, path, answer_for(sid) if answer_for else family_answer(sid))
            self.proxy.cert_store.leaf_files(host)  # made now, so that timings hold only the search

    def search(self, args, env_extra=None, timeout=60):
        started = time.monotonic()
        out = self.run_vlk(["search", *args], env_extra=env_extra, timeout=timeout)
        out.elapsed = time.monotonic() - started
        return out

    def cache_path(self, *parts) -> str:
        return os.path.join(self.home.cache_dir, *parts)

    def write_outage(self, sid: str, age_s: int = 0) -> None:
        os.makedirs(self.cache_path("outages"), exist_ok=True)
        with open(self.cache_path("outages", f"{sid}.json"), "w") as f:
            f.write(json.dumps({"stored": int(time.time()) - age_s, "version": "0.9.0", "value": None}))

    def assertSearchError(self, out, variant: str, hint: str | None = None) -> None:
        headline, default_hint = ERRORS.get(variant, (None, None))
        self.assertEqual(out.returncode, 1, out.stderr)
        self.assertEqual(out.stdout, "")
        lines = out.stderr.splitlines()
        self.assertIn(f"Error: {headline}", lines)
        self.assertEqual(lines[-1], f"  Try:   {hint or default_hint}")


class OutputFormsTest(SearchTestCase):
    def test_text_list_and_plain_lines_over_the_dataverse_rows(self):
        self.route_sources(DATAVERSE)
        out = self.search(["-s", ",".join(DATAVERSE), "ocean", "heat"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertNoUnmatched()
        for sid, host in DATAVERSE.items():
            [req] = self.proxy.requests_for(host, "/api/search")
            self.assertEqual(req.query_pairs(), [("q", "ocean heat"), ("type", "dataset"), ("per_page", "10")])

        blocks = out.stdout.split("\n\n")
        self.assertEqual(blocks[-1], "")
        self.assertEqual(len(blocks) - 1, 10)
        first = blocks[0].splitlines()
        self.assertEqual(first[0], " 1  Ocean heat content harvard-dataverse part 1")
        self.assertEqual(first[1], "    https://data.example/harvard-dataverse/1")
        self.assertEqual(first[2], "    harvard-dataverse | harvard-dataverse | 2024-01-15 | doi:10.5555/harvard-dataverse.1")
        self.assertEqual(first[3], "    Gridded ocean heat content")
        self.assertTrue(blocks[9].startswith("10  "))
        self.assertNotIn("\x1b", out.stdout)
        self.assertEqual(out.stderr.splitlines(), [
            '▸ searching 5 sources for "ocean heat"',
            "  ✓ 10 results; 5 of 5 sources answered",
        ])

        plain = self.run_vlk(
            ["--plain", "search", "-s", ",".join(DATAVERSE), "--sort", "newest", "-n", "4", "ocean", "heat"])
        self.assertEqual(plain.returncode, 0, plain.stderr)
        rows = [line.split("\t") for line in plain.stdout.splitlines()]
        self.assertEqual(len(rows), 4)
        self.assertTrue(all(len(r) == 5 for r in rows))
        self.assertEqual(rows[0], ["Ocean heat content harvard-dataverse part 2", "https://data.example/harvard-dataverse/2",
                                   "harvard-dataverse", "10.5555/harvard-dataverse.2", "2024-02-15"])
        self.assertEqual([r[4] for r in rows], ["2024-02-15"] * 4)  # --sort newest
        self.assertEqual(plain.stderr.splitlines(), [
            '> searching 5 sources for "ocean heat"',
            "  + 4 of 10 results; 5 of 5 sources answered; -n 10 shows all",
        ])

    def test_json_document_field_order_and_events(self):
        self.route_sources(DATAVERSE)
        out = self.run_vlk(["--json", "search", "-s", ",".join(DATAVERSE), "-n", "3", "ocean", "heat"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertTrue(out.stdout.endswith("}\n"))
        self.assertEqual(out.stdout.count("\n"), 1)  # compact through a pipe

        pairs = ordered_pairs(out.stdout)
        self.assertEqual([k for k, _ in pairs], SEARCH_KEYS)
        doc = json.loads(out.stdout)
        self.assertEqual(doc["schema"], "velkaris-search/1")
        self.assertEqual(doc["query"], "ocean heat")
        self.assertIs(doc["complete"], True)
        self.assertEqual(len(doc["results"]), 3)
        for result_pairs in dict(pairs)["results"]:
            keys = [k for k, _ in result_pairs]
            self.assertEqual(keys, sorted(keys, key=RESULT_KEY_ORDER.index))
        self.assertEqual(doc["results"][0]["sources"], ["harvard-dataverse"])
        self.assertAlmostEqual(doc["results"][0]["score"], 1 / 61)
        self.assertEqual([s["id"] for s in doc["sources"]], list(DATAVERSE))
        for source_pairs in dict(pairs)["sources"]:
            self.assertEqual([k for k, _ in source_pairs], SOURCE_KEYS)
        self.assertEqual({(s["status"], s["answered"], s["results"]) for s in doc["sources"]}, {("ok", True, 2)})

        events = [json.loads(line) for line in out.stderr.splitlines()]
        self.assertEqual([e["event"] for e in events], ["stage", "ok"])
        self.assertEqual(events[1]["message"], "3 of 10 results; 5 of 5 sources answered; -n 10 shows all")
        self.assertTrue(all(list(e) == sorted(e) for e in events))

    def test_verbose_detail_lines_as_text_and_as_note_events(self):
        self.route_sources(DATAVERSE)
        self.proxy.route("dataverse.no", "/api/search", Answer(status=404))
        out = self.search(dataverse_by_category() + ["-v", "ocean", "heat"])
        self.assertEqual(out.returncode, 0, out.stderr)
        details = detail_lines(out.stderr)
        self.assertEqual(list(details), list(DATAVERSE))
        self.assertEqual(details["harvard-dataverse"], (2, "ok"))
        self.assertEqual(details["dataverse-no"], (0, "answered HTTP 404"))
        self.assertIn("  ⚠ no answer from dataverse-no (answered HTTP 404)", out.stderr.splitlines())

        out = self.run_vlk(["--json", "-v", "search", *dataverse_by_category(), "ocean", "heat"])
        events = [json.loads(line) for line in out.stderr.splitlines()]
        notes = [e for e in events if e["event"] == "note"]
        self.assertEqual(len(notes), 5)
        self.assertEqual(list(notes[0]), ["event", "message", "schema"])
        self.assertRegex(notes[0]["message"], r"^harvard-dataverse +\d+ ms +2 results  cached$")
        # Without -v there are none.
        quiet = self.run_vlk(["--json", "search", *dataverse_by_category(), "ocean", "heat"])
        self.assertNotIn('"note"', quiet.stderr)

    def test_an_empty_answer_is_a_warning_not_an_error(self):
        self.proxy.route("dataverse.harvard.edu", "/api/search", Answer.json({"data": {"items": []}}))
        out = self.search(["-s", "harvard-dataverse", "ocean"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout, "")
        self.assertEqual(out.stderr.splitlines()[-1], '  ⚠ no datasets matched "ocean"; 1 of 1 source answered')


class DeadlineTest(SearchTestCase):
    FAMILY = list(FAMILY_ROUTES)

    def setUp(self) -> None:
        super().setUp()
        others = [sid for sid in all_source_ids() if sid not in FAMILY_ROUTES]
        self.family_only = ["-x", ",".join(others)]

    def route_with_slow(self, slow_answer: Answer) -> None:
        self.route_sources(self.FAMILY, lambda sid: slow_answer if sid == "dataverse-no" else family_answer(sid))

    def test_slow_source_is_cut_one_second_after_ninety_percent_answered(self):
        self.route_with_slow(family_answer("dataverse-no", delay_s=30))
        started = time.monotonic()
        out = self.search(["-v", *self.family_only, "ocean", "heat"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertLess(out.elapsed, 2.5)
        details = detail_lines(out.stderr)
        self.assertEqual(len(details), 19)
        self.assertEqual(details["dataverse-no"], (0, "not waited for after 1 s"))
        self.assertIn("  ✓ 20 of 36 results; 18 of 19 sources answered, dataverse-no not waited for; -n 36 shows all",
                      out.stderr.splitlines())

        doc = json.loads(self.run_vlk(["--json", "search", *self.family_only, "--refresh", "ocean", "heat"]).stdout)
        self.assertIs(doc["complete"], False)
        [slow] = [s for s in doc["sources"] if s["id"] == "dataverse-no"]
        self.assertEqual(slow["status"], "not waited for after 1 s")
        self.assertIs(slow["answered"], False)
        self.assertLess(time.monotonic() - started, 30)
        # Cut by the deadline, it is not an outage.
        self.assertFalse(os.path.exists(self.cache_path("outages", "dataverse-no.json")))

    def test_with_s_or_timeout_zero_the_slow_source_is_waited_for(self):
        self.route_with_slow(family_answer("dataverse-no", delay_s=3))
        for args in (["-s", ",".join(self.FAMILY)], [*self.family_only, "--timeout", "0"]):
            with self.subTest(args=args[0]):
                out = self.run_vlk(["--json", "search", *args, "--refresh", "ocean", "heat"])
                self.assertEqual(out.returncode, 0, out.stderr)
                doc = json.loads(out.stdout)
                self.assertIs(doc["complete"], True)
                [slow] = [s for s in doc["sources"] if s["id"] == "dataverse-no"]
                self.assertEqual((slow["status"], slow["results"]), ("ok", 2))
                self.assertGreaterEqual(slow["ms"], 2900)

    def test_timeout_ends_the_process_at_the_deadline(self):
        self.route_sources(DATAVERSE)
        self.proxy.route("dataverse.no", "/api/search", Answer(hang=True))
        out = self.search(["-s", "harvard-dataverse,dataverse-no", "--timeout", "2", "ocean", "heat"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertGreaterEqual(out.elapsed, 1.9)
        self.assertLess(out.elapsed, 3.5)
        self.assertEqual(out.stderr.splitlines()[-1],
                         "  ✓ 2 results; 1 of 2 sources answered, dataverse-no not waited for")

        out = self.search(["-s", "dataverse-no", "--timeout", "2", "ocean", "heat"])
        self.assertLess(out.elapsed, 3.5)
        self.assertSearchError(out, "Unanswered")
        self.assertIn("  ⚠ dataverse-no not waited for", out.stderr.splitlines())

    def test_a_timeout_beyond_any_clock_waits_instead_of_giving_up_at_once(self):
        self.route_sources(["harvard-dataverse"], lambda sid: family_answer(sid, delay_s=0.5))
        for timeout in ("9223372036854775808", "18446744073709551615"):
            with self.subTest(timeout=timeout):
                out = self.search(["-s", "harvard-dataverse", "--refresh", "--timeout", timeout, "ocean", "heat"])
                self.assertEqual(out.returncode, 0, out.stderr)
                self.assertEqual(out.stderr.splitlines()[-1], "  ✓ 2 results; 1 of 1 source answered")


class CacheAndOutageTest(SearchTestCase):
    def test_503_writes_an_outage_marker_and_the_next_run_skips_the_source(self):
        self.route_sources(DATAVERSE)
        self.proxy.route("dataverse.no", "/api/search", Answer(status=503))
        out = self.search(dataverse_by_category() + ["ocean", "heat"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertIn("  ⚠ no answer from dataverse-no (answered HTTP 503)", out.stderr.splitlines())
        marker = self.cache_path("outages", "dataverse-no.json")
        self.assertTrue(os.path.isfile(marker))
        with open(marker) as f:
            self.assertIsNone(json.load(f)["value"])

        self.proxy.clear_log()
        out = self.search(dataverse_by_category() + ["-v", "--refresh", "ocean", "heat"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(self.proxy.requests_for("dataverse.no"), [])
        count, label = detail_lines(out.stderr)["dataverse-no"]
        self.assertRegex(label, r"^skipped, outage \d+ s ago$")
        self.assertEqual(out.stderr.splitlines()[-1], "  ✓ 8 results; 4 of 4 sources answered")

        # Named with -s it is asked anyway.
        self.proxy.route("dataverse.no", "/api/search", family_answer("dataverse-no"))
        out = self.search(["-s", "dataverse-no", "ocean", "heat"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(len(self.proxy.requests_for("dataverse.no")), 1)
        self.assertFalse(os.path.exists(marker))

    def test_404_writes_no_outage_marker(self):
        self.route_sources(DATAVERSE)
        self.proxy.route("dataverse.no", "/api/search", Answer(status=404))
        self.search(dataverse_by_category() + ["ocean"])
        self.assertFalse(os.path.exists(self.cache_path("outages", "dataverse-no.json")))
        self.proxy.clear_log()
        self.search(dataverse_by_category() + ["--refresh", "ocean"])
        self.assertEqual(len(self.proxy.requests_for("dataverse.no")), 1)

    def test_fresh_cached_answer_is_used_without_a_request(self):
        self.route_sources(DATAVERSE)
        first = self.run_vlk(["--json", "search", "-s", "borealis", "Ocean  HEAT"])
        self.assertEqual(first.returncode, 0, first.stderr)
        self.proxy.clear_log()
        out = self.run_vlk(["--json", "search", "-s", "borealis", "ocean", "heat"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(self.proxy.requests, [])
        self.assertEqual(self.proxy.connects, [])
        doc = json.loads(out.stdout)
        self.assertEqual(doc["sources"][0]["status"], "cached")
        self.assertEqual(doc["results"], json.loads(first.stdout)["results"])

    def test_stale_cached_answer_stands_in_for_a_failed_request(self):
        self.route_sources(DATAVERSE)
        self.assertEqual(self.search(["-s", "borealis", "ocean", "heat"]).returncode, 0)
        [entry] = glob.glob(self.cache_path("queries", "borealis-*.json"))
        with open(entry) as f:
            envelope = json.load(f)
        envelope["stored"] -= 7 * 3600
        with open(entry, "w") as f:
            json.dump(envelope, f)

        self.proxy.route("borealisdata.ca", "/api/search", Answer(status=503))
        out = self.run_vlk(["--json", "search", "-s", "borealis", "ocean", "heat"])
        self.assertEqual(out.returncode, 0, out.stderr)
        doc = json.loads(out.stdout)
        self.assertEqual(doc["sources"][0]["status"], "stale cache (answered HTTP 503)")
        self.assertIs(doc["sources"][0]["answered"], True)
        self.assertEqual(len(doc["results"]), 2)

    def test_offline_sends_nothing(self):
        self.route_sources(DATAVERSE)
        self.assertEqual(self.search(["-s", "harvard-dataverse,borealis", "ocean"]).returncode, 0)
        self.proxy.clear_log()

        out = self.search(dataverse_by_category() + ["--offline", "ocean"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stderr.splitlines()[0], '▸ searching 5 sources for "ocean", offline')
        self.assertIn("  ⚠ 3 sources had nothing cached (--offline)", out.stderr.splitlines())
        self.assertEqual(out.stderr.splitlines()[-1], "  ✓ 4 results; 2 of 5 sources answered")

        out = self.search(dataverse_by_category() + ["--offline", "never", "asked"])
        self.assertSearchError(out, "NothingCached")
        self.assertIn("  ⚠ 5 sources had nothing cached (--offline)", out.stderr.splitlines())
        self.assertEqual(self.proxy.requests, [])
        self.assertEqual(self.proxy.connects, [])


class SearchErrorTest(SearchTestCase):
    def test_none_selected(self):
        out = self.search(["-s", "zenodo", "-x", "zenodo", "ocean"])
        self.assertSearchError(out, "NoneSelected")
        self.assertNotIn("searching", out.stderr)
        out = self.search(["-s", "zenodo", "ocean"], env_extra={"VELKARIS_EXCLUDE": "zenodo"})
        self.assertSearchError(out, "NoneSelected")

    def test_nothing_ran_without_keys(self):
        out = self.search(["-s", "fred,roboflow", "ocean"])
        self.assertSearchError(out, "NothingRan")
        self.assertNotIn("searching", out.stderr)
        self.assertNotIn("⚠", out.stderr)

    def test_resting(self):
        for sid in DATAVERSE:
            self.write_outage(sid, age_s=30)
        out = self.search(dataverse_by_category() + ["ocean"])
        self.assertSearchError(out, "Resting")
        self.assertEqual(self.proxy.connects, [])

    def test_all_failed(self):
        for host in DATAVERSE.values():
            self.proxy.route(host, "/api/search", Answer(status=404))
        self.assertSearchError(self.search(dataverse_by_category() + ["ocean"]), "AllFailed")

    def test_offline_when_nothing_can_be_reached(self):
        with socket_closed_port() as port:
            out = self.search(["-s", "harvard-dataverse,borealis,fred", "ocean"],
                              env_extra={"HTTPS_PROXY": f"http://127.0.0.1:{port}"})
        self.assertSearchError(out, "Offline")
        self.assertIn("1 needs a key, see `velkaris doctor`", out.stderr)

    def test_certificate(self):
        self.route_sources(DATAVERSE)
        missing = os.path.join(self.home.home, "no-such-bundle.pem")
        out = self.search(["-s", "harvard-dataverse", "ocean"], env_extra={"SSL_CERT_FILE": missing})
        self.assertEqual(out.returncode, 1, out.stderr)
        self.assertIn("Error: no source's certificate could be verified, so none answered", out.stderr.splitlines())
        self.assertRegex(out.stderr.splitlines()[-1],
                         r'^  Try:   SSL_CERT_FILE names ".*no-such-bundle\.pem", which cannot be read; ')

    def test_a_libcurl_that_cannot_be_loaded_fails_each_request_not_the_program(self):
        # libcurl is loaded at the first request; here the loader first finds
        # a file of that name that is no library at all.
        fake = os.path.join(self.home.home, "fake-lib")
        os.makedirs(fake)
        open(os.path.join(fake, "libcurl.so.4"), "wb").close()
        env = {"LD_LIBRARY_PATH": fake}
        self.assertEqual(self.run_vlk(["sources", "--json"], env_extra=env).returncode, 0)
        out = self.search(["-v", "-s", "harvard-dataverse", "ocean"], env_extra=env)
        self.assertEqual(out.returncode, 1, out.stderr)
        self.assertIn("(libcurl could not be loaded: ", out.stderr)
        self.assertEqual(self.proxy.connects, [])

    def test_unanswered_and_errors_as_json_events(self):
        self.proxy.route("dataverse.harvard.edu", "/api/search", Answer(hang=True))
        out = self.run_vlk(["--json", "search", "-s", "harvard-dataverse", "--timeout", "1", "ocean"])
        self.assertEqual(out.returncode, 1)
        self.assertEqual(out.stdout, "")
        events = [json.loads(line) for line in out.stderr.splitlines()]
        self.assertEqual(events[-2]["event"], "warning")
        self.assertEqual(events[-2]["message"], "harvard-dataverse not waited for")
        self.assertEqual(events[-1]["event"], "error")
        self.assertEqual(events[-1]["message"], ERRORS["Unanswered"][0])
        self.assertEqual(events[-1]["try"], ERRORS["Unanswered"][1])


class HostileQueryTest(SearchTestCase):
    def test_query_with_path_parts_and_control_characters_stays_a_query(self):
        self.route_sources(DATAVERSE)
        query = ["../../escape", "..\\x", "/etc/passwd", "ocean\x01\x1b[31mred\x7f"]
        out = self.run_vlk(["search", "-s", "harvard-dataverse,borealis", *query])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertNotIn("\x1b", out.stderr)
        self.assertNotIn("\x01", out.stderr)
        [req] = self.proxy.requests_for("dataverse.harvard.edu")
        self.assertEqual(req.query_pairs()[0], ("q", " ".join(query)))

        made = [os.path.join(root, name) for root, _, files in os.walk(self.home.home) for name in files]
        self.assertEqual(len(made), 2, made)
        for path in made:
            self.assertEqual(os.path.dirname(path), self.cache_path("queries"))
            self.assertRegex(os.path.basename(path), CACHE_NAME)

        doc = json.loads(self.run_vlk(["--json", "search", "-s", "borealis", *query]).stdout)
        self.assertEqual(doc["query"], " ".join(query))


class socket_closed_port:
    """A loopback port that nothing listens on while the block runs."""

    def __enter__(self) -> int:
        import socket
        self._sock = socket.socket()
        self._sock.bind(("127.0.0.1", 0))
        return self._sock.getsockname()[1]

    def __exit__(self, *exc) -> None:
        self._sock.close()


if __name__ == "__main__":
    unittest.main()
