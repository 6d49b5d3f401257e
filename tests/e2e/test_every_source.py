"""A default search asks every source: with no -s, each of the registry's
rows that is not opt-in and has its key (or needs none) sends a request, and
no row answers without having asked. The fixture proxy answers nothing, so
every asked source fails with its own HTTP failure and none is left out."""

from __future__ import annotations

import json
import re
import unittest

from harness import ProxyTestCase

KEYED = {"KAGGLE_API_TOKEN": "k-test", "FRED_API_KEY": "f-test", "ROBOFLOW_API_KEY": "r-test",
         "DATACOMMONS_API_KEY": "d-test", "DATAGOV_API_KEY": "g-test", "GITHUB_TOKEN": "gh-test",
         "HF_TOKEN": "hf-test", "NCBI_API_KEY": "n-test"}
NOT_ASKED_TEXTS = ("needs $", "not available", "crashed", "skipped, outage", "not waited for")


class EverySourceTest(ProxyTestCase):
    def sources_list(self) -> list[dict]:
        out = self.run_vlk(["--json", "sources"])
        self.assertEqual(out.returncode, 0, out.stderr)
        return json.loads(out.stdout)["sources"]

    def test_default_search_asks_every_source_that_is_not_opt_in(self):
        rows = self.sources_list()
        out = self.run_vlk(["--json", "search", "--timeout", "0", "ocean"], env_extra=KEYED, timeout=240)
        doc = json.loads(out.stdout) if out.stdout else {}
        statuses = {s["id"]: s["status"] for s in doc.get("sources", [])}
        if not statuses:  # no source answered: a note lists each one with its status
            self.assertEqual(out.returncode, 1, out.stderr)
            for line in out.stderr.splitlines():
                message = json.loads(line).get("message", "")
                statuses.update(re.findall(r"([a-z0-9-]+) \(([^()]*)\)", message))
        default_ids = [r["id"] for r in rows if not r.get("opt_in")]
        self.assertLessEqual({"google", "mendeley"}, {r["id"] for r in rows if r.get("opt_in")})
        hosts = {r.host for r in self.proxy.requests}
        self.assertGreater(len(hosts), 50)
        for sid in default_ids:
            status = statuses.get(sid, "")
            with self.subTest(source=sid):
                self.assertTrue(status, f"{sid} missing from {sorted(statuses)}")
                for text in NOT_ASKED_TEXTS:
                    self.assertNotIn(text, status)


if __name__ == "__main__":
    unittest.main()
