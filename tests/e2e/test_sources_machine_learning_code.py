"""End-to-end tests of the machine-learning and code sources: the real
binary asks Hugging Face, Kaggle, GitHub, Roboflow Universe, ModelScope and
the catalogs of OpenML, UCI, the AWS registry, TensorFlow Datasets and Earth
Engine through the loopback fixture proxy, reads the saved pages in
tests/data/pages, leaves Google Dataset Search alone unless it is named, and
keeps every key out of output and cache."""

from __future__ import annotations

import base64
import json
import os
import unittest

from harness import Answer, ProxyTestCase, saved_page
from test_sources_aggregator import GOOGLE_HOST, MAIN_ROAD, route_main_road

LISTINGS = {
    "openml": ("www.openml.org", "/api/v1/json/data/list/limit/20000/status/active"),
    "uci": ("archive.ics.uci.edu", "/api/datasets/list"),
    "aws": ("registry.opendata.aws", "/"),
    "tfds": ("www.tensorflow.org", "/datasets/catalog/overview"),
    "earth-engine": ("developers.google.com", "/earth-engine/datasets/catalog"),
}
SEARCHES = {
    "kaggle": ("www.kaggle.com", "/api/v1/datasets/list"),
    "github": ("api.github.com", "/search/repositories"),
    "roboflow": ("api.roboflow.com", "/universe/search"),
    "modelscope": ("www.modelscope.cn", "/api/v1/dolphin/datasets"),
    "huggingface": ("huggingface.co", "/api/datasets"),
}

OPENML = {"data": {"dataset": [
    {"did": 1, "name": "weather-stations", "version": 1},
    {"did": 2, "name": "iris", "version": 1,
     "quality": [{"name": "NumberOfInstances", "value": "150.0"}, {"name": "NumberOfFeatures", "value": "5.0"}]},
    {"did": 41, "name": "weather-stations", "version": 2},
]}}
UCI = {"status": 200, "data": [{"id": 53, "name": "Iris"}, {"id": 186, "name": "Weather Ankara"}]}

KAGGLE = [{"ref": "noaa/weather-history", "title": "Weather history", "subtitle": "Daily weather",
           "ownerName": "NOAA", "licenseName": "Unknown", "lastUpdated": "2024-02-03T00:00:00Z",
           "totalBytes": 1024, "downloadCount": 77}]
GITHUB = {"total_count": 1, "items": [
    {"full_name": "openweather/weather-dataset", "html_url": "https://github.com/openweather/weather-dataset",
     "description": "Weather records", "owner": {"login": "openweather"}, "license": {"spdx_id": "NOASSERTION"},
     "pushed_at": "2024-04-05T06:07:08Z", "size": 2, "stargazers_count": 5}]}
ROBOFLOW = {"results": [{"name": "Weather classification", "url": "https://universe.roboflow.com/w/weather",
                         "type": "classification", "stars": 3}]}
MODELSCOPE = {"Code": 200, "Data": [{"Namespace": "damo", "Name": "weather_zh", "Description": "Weather text",
                                     "LastUpdatedTime": 1700000000000, "StorageSize": 0, "Downloads": 4}]}
HUGGINGFACE = [{"id": "weather/obs", "author": "weather", "description": "Weather observations", "downloads": 3,
                "tags": ["weather"]}]

KEYS = {"KAGGLE_API_TOKEN": None, "GITHUB_TOKEN": "ghp_secret_github_4711",
        "ROBOFLOW_API_KEY": "rf_secret_roboflow_4711"}
KAGGLE_USER, KAGGLE_KEY = "kaggle_user_4711", "kaggle_secret_key_4711"
SECRETS = [KEYS["GITHUB_TOKEN"], KEYS["ROBOFLOW_API_KEY"], KAGGLE_KEY,
           base64.b64encode(f"{KAGGLE_USER}:{KAGGLE_KEY}".encode()).decode()]



class MachineLearningSourcesCase(ProxyTestCase):
    def route_listings(self) -> None:
        self.proxy.route(*LISTINGS["openml"], Answer.json(OPENML))
        self.proxy.route(*LISTINGS["uci"], Answer.json(UCI))
        self.proxy.route(*LISTINGS["aws"], saved_page("aws_registry.html"))
        self.proxy.route(*LISTINGS["tfds"], saved_page("tfds_overview.html"))
        self.proxy.route(*LISTINGS["earth-engine"], saved_page("earth_engine_catalog.html"))

    def route_searches(self) -> None:
        for sid, body in (("kaggle", KAGGLE), ("github", GITHUB), ("roboflow", ROBOFLOW),
                          ("modelscope", MODELSCOPE), ("huggingface", HUGGINGFACE)):
            self.proxy.route(*SEARCHES[sid], Answer.json(body))


class ListingDownloadTest(MachineLearningSourcesCase):
    def test_cache_warm_stores_the_four_listings(self):
        self.route_listings()
        out = self.run_vlk(["--json", "cache", "warm", "--source", "openml,aws,tfds,earth-engine"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertNoUnmatched()
        self.assertEqual(json.loads(out.stdout)["catalogs"],
                         [{"id": "openml", "entries": 2}, {"id": "aws", "entries": 4}, {"id": "tfds", "entries": 5},
                          {"id": "earth-engine", "entries": 3}])
        for sid in ("openml", "aws", "tfds", "earth-engine"):
            [request] = self.proxy.requests_for(*LISTINGS[sid])
            self.assertEqual((request.method, request.query), ("GET", ""), sid)
        self.assertEqual(self.proxy.requests_for(*LISTINGS["openml"])[0].header("Accept"), "application/json")

        openml = self.catalog("openml")
        self.assertEqual([(r["title"], r["url"]) for r in openml],
                         [("weather-stations", "https://www.openml.org/d/41"), ("iris", "https://www.openml.org/d/2")])
        self.assertEqual(openml[1]["description"], "150 rows, 5 features")

        aws = {r["url"]: r for r in self.catalog("aws")}
        self.assertEqual(aws["https://registry.opendata.aws/red-tide/"]["title"], "[31mRed [0m tide observations")
        self.assertEqual(aws["https://registry.opendata.aws/sentinel-2/"]["description"],
                         "The Sentinel-2 mission is a land monitoring constellation of two satellites.")
        tfds = {r["title"]: r.get("description") for r in self.catalog("tfds")}
        self.assertEqual(tfds, {"librispeech": "Audio", "speech_commands": "Audio",
                                "mnist": "Image, Image classification", "imdb_reviews": "[1mText & language [0m",
                                "wit_kaggle": None})
        earth = self.catalog("earth-engine")
        self.assertEqual(earth[0]["url"],
                         "https://developers.google.com/earth-engine/datasets/catalog/COPERNICUS/S2_SR_HARMONIZED")
        self.assertEqual(earth[0]["publisher"], "European Union/ESA/Copernicus")
        self.assertEqual(earth[2]["title"], "]0;pwned Night lights [0m composites")

        # No escape or other control byte of the pages reached a catalog.
        for path in self.cache_files():
            data = path.read_bytes()
            self.assertFalse(any(b < 0x20 and b not in b"\n" for b in data), path)

    def test_a_changed_page_layout_fails_and_keeps_the_stored_catalog(self):
        self.route_listings()
        self.assertEqual(self.run_vlk(["cache", "warm", "--source", "tfds,earth-engine"]).returncode, 0)
        self.proxy.route(*LISTINGS["tfds"], Answer(body=b"<html><body>We moved the catalog</body></html>"))
        self.proxy.route(*LISTINGS["earth-engine"], Answer(body=b"<html><body>No cards today</body></html>"))
        self.proxy.route(*LISTINGS["uci"], Answer.json({"status": 200}))
        out = self.run_vlk(["cache", "warm", "--source", "tfds,earth-engine,uci"])
        self.assertEqual(out.returncode, 1, out.stderr)
        self.assertIn("tfds: returned an unexpected shape: no All Datasets listing on the overview page", out.stderr)
        self.assertIn("earth-engine: returned an unexpected shape: no dataset cards on the catalog page", out.stderr)
        self.assertIn("uci: returned an unexpected shape: the catalog came back empty", out.stderr)
        self.assertEqual(len(self.catalog("tfds")), 5)
        self.assertEqual(len(self.catalog("earth-engine")), 3)


class CategorySearchTest(MachineLearningSourcesCase):
    def kaggle_json(self) -> None:
        directory = os.path.join(self.home.home, ".kaggle")
        os.makedirs(directory)
        path = os.path.join(directory, "kaggle.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump({"username": KAGGLE_USER, "key": KAGGLE_KEY}, f)
        os.chmod(path, 0o600)

    def test_machine_learning_and_code_are_answered_together_and_google_is_not_asked(self):
        self.route_listings()
        warmed = self.run_vlk(["cache", "warm", "--source", "openml,uci,aws,tfds"])
        self.assertEqual(warmed.returncode, 0, warmed.stderr)
        self.route_searches()
        self.kaggle_json()
        keys = {k: v for k, v in KEYS.items() if v}
        out = self.run_vlk(["search", "-c", "machine-learning,code", "--json", "-v", "weather"], env_extra=keys)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertNoUnmatched()
        doc = json.loads(out.stdout)
        statuses = {s["id"]: (s["status"], s["results"]) for s in doc["sources"]}
        self.assertEqual(statuses, {
            "huggingface": ("ok", 1), "kaggle": ("ok", 1), "openml": ("ok", 1), "uci": ("ok", 1),
            "roboflow": ("ok", 1), "modelscope": ("ok", 1), "aws": ("ok", 1), "tfds": ("ok", 0),
            "github": ("ok", 1)})
        self.assertEqual(self.proxy.requests_for(GOOGLE_HOST), [])
        self.assertNotIn(GOOGLE_HOST, [c.host for c in self.proxy.connects])

        by_source = {tuple(r["sources"]): r for r in doc["results"]}
        self.assertEqual(by_source[("kaggle",)]["url"], "https://www.kaggle.com/datasets/noaa/weather-history")
        self.assertNotIn("license", by_source[("kaggle",)])
        self.assertEqual(by_source[("modelscope",)]["updated"], "2023-11-14")
        self.assertEqual(by_source[("github",)]["size_bytes"], 2048)

        # Each key went to its own source only, and only as its header.
        expected_auth = {
            "www.kaggle.com": "Basic " + base64.b64encode(f"{KAGGLE_USER}:{KAGGLE_KEY}".encode()).decode(),
            "api.github.com": f"Bearer {KEYS['GITHUB_TOKEN']}",
            "api.roboflow.com": f"Bearer {KEYS['ROBOFLOW_API_KEY']}",
        }
        for request in self.proxy.requests:
            self.assertEqual(request.header("Authorization"), expected_auth.get(request.host), request.host)
        [github] = self.proxy.requests_for(*SEARCHES["github"])
        self.assertEqual(github.query_pairs(), [("q", "weather topic:dataset"), ("per_page", "10")])
        self.assertEqual(github.header("X-GitHub-Api-Version"), "2022-11-28")
        [kaggle] = self.proxy.requests_for(*SEARCHES["kaggle"])
        self.assertEqual(kaggle.query_pairs(), [("search", "weather"), ("page", "1")])
        [modelscope] = self.proxy.requests_for(*SEARCHES["modelscope"])
        self.assertEqual(modelscope.query_pairs(), [("Query", "weather"), ("PageSize", "10"), ("PageNumber", "1")])

        self.assertSecretsNowhere(out, SECRETS)

    def test_rejected_keys_stay_out_of_the_failure_texts(self):
        self.kaggle_json()
        self.proxy.route(*SEARCHES["kaggle"], Answer(status=401, body=KAGGLE_KEY.encode()))
        self.proxy.route(*SEARCHES["github"], Answer(status=401, body=b'{"message": "Bad credentials"}'))
        self.proxy.route(*SEARCHES["roboflow"], Answer(status=403, body=KEYS["ROBOFLOW_API_KEY"].encode()))
        keys = {k: v for k, v in KEYS.items() if v}
        out = self.run_vlk(["search", "-s", "kaggle,github,roboflow", "-v", "weather"], env_extra=keys)
        self.assertEqual(out.returncode, 1, out.stderr)
        lines = out.stderr.splitlines()
        for sid, status in (("kaggle", 401), ("github", 401), ("roboflow", 403)):
            self.assertTrue(any(line.startswith(sid) and line.endswith(f"rejected the credentials (HTTP {status})")
                                for line in lines), out.stderr)
        self.assertSecretsNowhere(out, SECRETS)

    def test_roboflow_without_its_key_is_never_asked(self):
        self.route_searches()
        out = self.run_vlk(["search", "-s", "roboflow,modelscope", "--json", "weather"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(self.proxy.requests_for("api.roboflow.com"), [])
        statuses = {s["id"]: s["status"] for s in json.loads(out.stdout)["sources"]}
        self.assertEqual(statuses["modelscope"], "ok")
        self.assertNotEqual(statuses["roboflow"], "ok")

    def test_the_hugging_face_token_goes_only_to_hugging_face_and_nowhere_else(self):
        route_main_road(self.proxy)
        token = "hf_secret_token_4711"
        out = self.run_vlk(["search", "-s", MAIN_ROAD, "ocean", "heat", "-v",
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
