"""End-to-end tests of `velkaris bench`: Dataverse rows served by the
loopback fixture proxy with fixed delays, some answering the same datasets,
one failing and one lacking its key; the report as text, --plain lines and
the "velkaris-bench/1" document."""

from __future__ import annotations

import json
import re
import unittest

from family_portals import DATAVERSE_HOSTS
from harness import Answer, ProxyTestCase

HARVARD = "harvard-dataverse"
BOREALIS = "borealis"
FAILING = "dataverse-nl"
KEYED = "fred"  # requires FRED_API_KEY, which the clean environment lacks
CHOSEN = ["-s", ",".join([HARVARD, BOREALIS, FAILING, KEYED])]
QUERIES = ["ocean heat", "sea ice"]

HEADER = "source                  answer   median    worst  results  unique  overlaps most with"
FOOTER = "queries: ocean heat | sea ice. unique = merged hits no other source found."
ROW = re.compile(r"^(\S+) +(\d+)/(\d+) +(\d+) ms +(\d+) ms +(\d+) +(\d+)  (.*)$")


def item(tag: str) -> dict:
    return {"name": f"Ocean heat content {tag}", "url": f"https://data.example/{tag}",
            "description": "Gridded ocean heat content", "publisher": "Lab", "global_id": f"doi:10.5555/{tag}"}


def dataverse_answer(tags, delay_s: float) -> Answer:
    return Answer.json({"data": {"items": [item(tag) for tag in tags]}}, delay_s=delay_s)


def text_row(sid, answered, attempts, median, worst, results, unique, overlap) -> str:
    return f"{sid:<22} {answered:>3}/{attempts:<3} {median:>5} ms {worst:>5} ms {results:>8} {unique:>7}  {overlap}"


class BenchTest(ProxyTestCase):
    def route(self, sid: str, answer: Answer) -> None:
        self.proxy.route(DATAVERSE_HOSTS[sid], "/api/search", answer)
        self.proxy.cert_store.leaf_files(DATAVERSE_HOSTS[sid])

    def route_overlapping(self) -> None:
        # Both answer the two shared datasets; borealis adds one of its own.
        self.route(HARVARD, dataverse_answer(["shared-a", "shared-b"], 0.3))
        self.route(BOREALIS, dataverse_answer(["shared-a", "shared-b", "borealis-only"], 0.6))
        self.route(FAILING, Answer(status=503, delay_s=0.1))

    def test_json_statistics_overlap_and_cache_bypass(self):
        self.route_overlapping()
        out = self.run_vlk(["--json", "bench", *CHOSEN, *QUERIES])
        self.assertEqual(out.returncode, 0, out.stderr)
        events = [json.loads(line) for line in out.stderr.splitlines()]
        self.assertEqual(events[0]["message"], "benchmarking 4 sources on 2 queries (6 requests, no cache)")
        document = json.loads(out.stdout)
        self.assertEqual((document["schema"], document["queries"]), ("velkaris-bench/1", QUERIES))
        rows = document["sources"]
        self.assertEqual([row["id"] for row in rows], [HARVARD, BOREALIS, KEYED, FAILING])
        timings = {row["id"]: (row.pop("median_ms"), row.pop("worst_ms")) for row in rows}
        self.assertEqual(rows, [
            {"answered": 2, "attempts": 2, "contributed": 4, "errors": [], "id": HARVARD, "results": 4,
             "shared_with": {BOREALIS: 4}, "unique": 0},
            {"answered": 2, "attempts": 2, "contributed": 6, "errors": [], "id": BOREALIS, "results": 6,
             "shared_with": {HARVARD: 4}, "unique": 2},
            {"answered": 0, "attempts": 0, "contributed": 0, "errors": ["needs $FRED_API_KEY"], "id": KEYED,
             "results": 0, "shared_with": {}, "unique": 0},
            {"answered": 0, "attempts": 2, "contributed": 0, "errors": ["answered HTTP 503"], "id": FAILING,
             "results": 0, "shared_with": {}, "unique": 0},
        ])
        # Each median and worst is at least the fixture's delay; a source never asked has 0.
        for sid, delay_ms in ((HARVARD, 300), (BOREALIS, 600), (FAILING, 100)):
            median, worst = timings[sid]
            self.assertGreaterEqual(median, delay_ms, sid)
            self.assertGreaterEqual(worst, median, sid)
        self.assertEqual(timings[KEYED], (0, 0))
        self.assertEqual(len(self.proxy.requests_for(DATAVERSE_HOSTS[HARVARD])), 2)

        # A second run asks again instead of answering from the cache.
        self.run_vlk(["--quiet", "--plain", "bench", *CHOSEN, *QUERIES])
        for sid in (HARVARD, BOREALIS, FAILING):
            self.assertEqual(len(self.proxy.requests_for(DATAVERSE_HOSTS[sid])), 4, sid)

    def test_text_table_and_plain_lines(self):
        self.route_overlapping()
        out = self.run_vlk(["bench", *CHOSEN, *QUERIES])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stderr, "\u25b8 benchmarking 4 sources on 2 queries (6 requests, no cache)\n")
        lines = out.stdout.split("\n")
        ms = {m.group(1): (int(m.group(4)), int(m.group(5))) for m in map(ROW.match, lines) if m}
        self.assertEqual(lines, [
            HEADER,
            text_row(HARVARD, 2, 2, *ms[HARVARD], 4, 0, f"{BOREALIS} (4 of 4)"),
            text_row(BOREALIS, 2, 2, *ms[BOREALIS], 6, 2, f"{HARVARD} (4 of 6)"),
            text_row(KEYED, 0, 0, 0, 0, 0, 0, ""),
            " " * 22 + " needs $FRED_API_KEY",
            text_row(FAILING, 0, 2, *ms[FAILING], 0, 0, ""),
            " " * 22 + " answered HTTP 503",
            "",
            FOOTER,
            "",
        ])

        out = self.run_vlk(["--plain", "bench", *CHOSEN, *QUERIES])
        self.assertEqual(out.stderr, "> benchmarking 4 sources on 2 queries (6 requests, no cache)\n")
        rows = [line.split("\t") for line in out.stdout.splitlines()]
        self.assertEqual([row[:2] + row[4:] for row in rows], [
            [HARVARD, "2/2", "4", "0", BOREALIS],
            [BOREALIS, "2/2", "6", "2", HARVARD],
            [KEYED, "0/0", "0", "0", ""],
            [FAILING, "0/2", "0", "0", ""],
        ])
        self.assertGreaterEqual(int(rows[1][2]), 600)

    def test_colour_always_styles_header_errors_and_footer(self):
        self.route(FAILING, Answer(status=503))
        out = self.run_vlk(["--color", "always", "bench", "-s", FAILING, "q"])
        self.assertEqual(out.returncode, 0, out.stderr)
        lines = out.stdout.split("\n")
        self.assertEqual(lines[0], f"\x1b[1m\x1b[34m{HEADER}\x1b[0m")
        self.assertEqual(lines[2], " " * 23 + "\x1b[33manswered HTTP 503\x1b[0m")
        self.assertEqual(lines[4], "\x1b[90mqueries: q. unique = merged hits no other source found.\x1b[0m")

    def test_every_source_failing_is_still_status_zero(self):
        for sid in (HARVARD, BOREALIS, FAILING):
            self.route(sid, Answer(status=500))
        out = self.run_vlk(["--json", "bench", "-s", f"{HARVARD},{BOREALIS},{FAILING}", "q"])
        self.assertEqual(out.returncode, 0, out.stderr)
        rows = json.loads(out.stdout)["sources"]
        # Equal in answers, the rows follow their medians, which vary from run to run.
        self.assertEqual(sorted((r["id"], r["answered"], r["attempts"], r["errors"]) for r in rows),
                         sorted((sid, 0, 1, ["answered HTTP 500"]) for sid in (HARVARD, BOREALIS, FAILING)))

    def test_no_source_chosen_runs_the_default_queries_over_nothing(self):
        out = self.run_vlk(["bench", "-s", HARVARD, "-x", HARVARD])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stderr, "\u25b8 benchmarking 0 sources on 6 queries (0 requests, no cache)\n")
        self.assertEqual(out.stdout, f"{HEADER}\n\nqueries: climate temperature | image classification | "
                                     "unemployment rate | gene expression cancer | air quality | population census. "
                                     "unique = merged hits no other source found.\n")
        self.assertEqual(self.run_vlk(["--plain", "bench", "-s", HARVARD, "-x", HARVARD]).stdout, "")
        document = json.loads(self.run_vlk(["--json", "bench", "-s", HARVARD, "-x", HARVARD]).stdout)
        self.assertEqual((len(document["queries"]), document["sources"]), (6, []))
        self.assertEqual(self.proxy.requests, [])


if __name__ == "__main__":
    unittest.main()
