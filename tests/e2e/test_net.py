"""End-to-end tests of the HTTP layer: vlk_probe sends one request through
the real agent (libcurl, TLS, proxy) to the loopback fixture proxy."""

from __future__ import annotations

import os
import re
import socket
import subprocess
import tempfile
import time
import unittest

from fixture_proxy import Answer, FixtureProxy
from harness import clean_env

SECRET = "KEY-SECRET-7f3a9"
MIB = 1024 * 1024


def probe_bin() -> str:
    build_dir = os.environ.get("VELKARIS_BUILD_DIR")
    if not build_dir:
        raise unittest.SkipTest("set VELKARIS_BUILD_DIR to run end-to-end tests")
    path = os.path.join(build_dir, "tests", "vlk_probe")
    if not os.access(path, os.X_OK):
        raise FileNotFoundError(f"vlk_probe not found: {path}")
    return path


class ProbeTest(unittest.TestCase):
    def setUp(self) -> None:
        self.proxy = FixtureProxy()
        self.addCleanup(self.proxy.close)
        self.scratch = tempfile.TemporaryDirectory(prefix="vlk-net-")
        self.addCleanup(self.scratch.cleanup)

    def probe(self, args, env=None, without=(), timeout=60) -> subprocess.CompletedProcess:
        """Runs vlk_probe with the proxy's environment, changed by env and without."""
        merged = {**self.proxy.env(), **(env or {})}
        for name in without:
            merged[name] = None
        home = os.path.join(self.scratch.name, "home")
        os.makedirs(home, exist_ok=True)
        return subprocess.run([probe_bin(), *args], env=clean_env(home, os.path.join(home, "cache"), merged),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)

    def assertBody(self, result, body: bytes) -> None:
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, body)

    def assertFailure(self, result, debug_pattern: str) -> str:
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        first = result.stdout.decode().splitlines()[0]
        self.assertRegex(first, "^error: " + debug_pattern + "$")
        return result.stdout.decode()


class WireTest(ProbeTest):
    def test_query_pairs_are_percent_encoded_after_the_address_query(self):
        self.proxy.route("api.test", "/search", Answer(body=b"ok"))
        result = self.probe(["https://api.test/search?fixed=1", "--query", "q=sea ice", "--query", "q=é&x=/",
                             "--query", "keep=!()*-._~"])
        self.assertBody(result, b"ok")
        self.assertEqual(self.proxy.requests[0].query, "fixed=1&q=sea%20ice&q=%C3%A9%26x%3D%2F&keep=!()*-._~")

    def test_headers_user_agent_and_gzip(self):
        self.proxy.route("api.test", "/z", Answer(body=b"hello, decoded world", gzip=True))
        result = self.probe(["https://api.test/z", "--header", "X-One: 1", "--header", "x-one: 2"])
        self.assertBody(result, b"hello, decoded world")
        seen = self.proxy.requests[0]
        self.assertEqual(seen.method, "GET")
        self.assertEqual(seen.version, "HTTP/1.1")
        self.assertEqual(seen.header_values("X-One"), ["1", "2"])
        self.assertEqual(seen.header("Accept-Encoding"), "gzip")
        self.assertRegex(seen.header("User-Agent"), r"^velkaris/0\.9\.0 \(\+\S+; mailto:\S+@\S+\)$")

    def test_get_json_asks_for_json_and_parses(self):
        self.proxy.route_sequence("api.test", "/j", [Answer.json({"b": [1, 2]}), Answer(body=b"<html>")])
        self.assertBody(self.probe(["https://api.test/j", "--json"]), b'{"b":[1,2]}\n')
        self.assertEqual(self.proxy.requests[0].header_values("Accept"), ["application/json"])
        self.assertFailure(self.probe(["https://api.test/j", "--json"]), r'Shape\("not JSON: .*"\)')

    def test_post_sends_compact_json(self):
        self.proxy.route("api.test", "/p", Answer(body=b"done"))
        self.assertBody(self.probe(["https://api.test/p", "--post-json", '{ "a" : [\n 1, "b c" ] }']), b"done")
        self.assertBody(self.probe(["https://api.test/p", "--post"]), b"done")
        with_body, empty = self.proxy.requests
        self.assertEqual((with_body.method, with_body.body), ("POST", b'{"a":[1,"b c"]}'))
        self.assertEqual(with_body.header("Content-Type"), "application/json; charset=utf-8")
        self.assertEqual((empty.method, empty.body, empty.header("Content-Type")), ("POST", b"", None))
        self.assertIsNone(with_body.header("Expect"))

    def test_one_agent_serves_many_threads_at_once(self):
        self.proxy.route("api.test", "/t", Answer(body=b"shared", delay_s=0.2))
        result = self.probe(["https://api.test/t", "--threads", "8"])
        self.assertBody(result, b"shared\n" * 8)
        self.assertEqual(len(self.proxy.requests), 8)

    def test_oversized_response_head_is_refused(self):
        self.proxy.route("api.test", "/h", Answer(headers={"X-Filler": "f" * (65 * 1024)}, body=b"x"))
        self.assertFailure(self.probe(["https://api.test/h"]),
                           r'Unreachable\("the response headers are larger than 64 KiB"\)')

    def test_invalid_utf8_becomes_replacement_characters(self):
        self.proxy.route("api.test", "/u", Answer(body=b"a\xffb\xe2\x82c\xc3\xa9"))
        self.assertBody(self.probe(["https://api.test/u"]), "a\ufffdb\ufffdcé".encode())

    def test_offline_sends_nothing(self):
        result = self.probe(["https://api.test/x", "--offline"])
        self.assertFailure(result, "Offline")
        self.assertEqual(self.proxy.requests + self.proxy.connects, [])


class ProxyAndCertificateTest(ProbeTest):
    def test_upper_case_http_proxy_alone_carries_https(self):
        self.proxy.route("api.test", "/x", Answer(body=b"via proxy"))
        result = self.probe(["https://api.test/x"], without=("HTTPS_PROXY", "NO_PROXY"))
        self.assertBody(result, b"via proxy")
        self.assertEqual([(c.host, c.port) for c in self.proxy.connects], [("api.test", 443)])

    def test_all_proxy_comes_first_and_no_proxy_skips_it(self):
        self.proxy.route("api.test", "/x", Answer(body=b"via all_proxy"))
        dead = "http://127.0.0.1:9"
        result = self.probe(["https://api.test/x"], env={"all_proxy": self.proxy.url, "HTTPS_PROXY": dead,
                                                          "HTTP_PROXY": dead})
        self.assertBody(result, b"via all_proxy")
        self.proxy.clear_log()
        result = self.probe(["https://api.test/x"], env={"NO_PROXY": "api.test"})
        self.assertFailure(result, r'Unreachable\(".+"\)')
        self.assertEqual(self.proxy.connects, [])

    def test_plain_http_goes_through_the_proxy(self):
        self.proxy.route("api.test", "/plain", Answer(body=b"plain"))
        self.assertBody(self.probe(["http://api.test/plain"], without=("HTTPS_PROXY",)), b"plain")

    def test_test_ca_is_trusted_only_through_ssl_cert_file(self):
        self.proxy.route("api.test", "/x", Answer(body=b"trusted"))
        self.assertBody(self.probe(["https://api.test/x"]), b"trusted")
        out = self.assertFailure(self.probe(["https://api.test/x"], without=("SSL_CERT_FILE",)), r'Certificate\(".+"\)')
        self.assertIn("could not verify the certificate (", out)
        self.assertIn("hint: install the distribution's ca-certificates package", out)

    def test_unreadable_root_bundle_is_a_certificate_failure_with_its_hint(self):
        missing = os.path.join(self.scratch.name, "no-roots.pem")
        out = self.assertFailure(self.probe(["https://api.test/x"], env={"SSL_CERT_FILE": missing}),
                                 r'Certificate\(".+"\)')
        self.assertIn(f'hint: SSL_CERT_FILE names "{missing}", which cannot be read', out)

    def test_ssl_cert_dir_supplies_roots(self):
        roots = os.path.join(self.scratch.name, "roots")
        os.makedirs(roots)
        digest = subprocess.run(["openssl", "x509", "-hash", "-noout", "-in", self.proxy.ca_file],
                                capture_output=True, text=True, check=True).stdout.strip()
        with open(self.proxy.ca_file, "rb") as src, open(os.path.join(roots, digest + ".0"), "wb") as dst:
            dst.write(src.read())
        self.proxy.route("api.test", "/x", Answer(body=b"dir roots"))
        result = self.probe(["https://api.test/x"], env={"SSL_CERT_DIR": roots}, without=("SSL_CERT_FILE",))
        self.assertBody(result, b"dir roots")


class TimeLimitTest(ProbeTest):
    def test_connect_limit_set_by_the_user(self):
        self.proxy.hang_connect("slow.test")
        started = time.monotonic()
        out = self.assertFailure(self.probe(["https://slow.test/", "--connect-timeout", "2"]), r"ConnectLimit\(2\)")
        self.assertLess(time.monotonic() - started, 10)
        self.assertIn("did not connect within --connect-timeout (2 s)", out)

    def test_own_time_limit_during_connect_is_a_time_out(self):
        self.proxy.hang_connect("slow.test")
        self.assertFailure(self.probe(["https://slow.test/", "--connect-timeout", "3", "--timeout-ms", "1000"]),
                           "Timeout")

    def test_connect_limit_on_an_unanswered_listener(self):
        # A listener whose backlog is full drops new connection attempts, so
        # the connection itself never completes.
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(0)
        self.addCleanup(listener.close)
        fillers = []
        for _ in range(4):
            s = socket.socket()
            s.setblocking(False)
            s.connect_ex(listener.getsockname())
            fillers.append(s)
        self.addCleanup(lambda: [s.close() for s in fillers])
        url = "http://127.0.0.1:%d/" % listener.getsockname()[1]
        env_without_proxy = ("HTTPS_PROXY", "HTTP_PROXY")
        self.assertFailure(self.probe([url, "--connect-timeout", "1"], without=env_without_proxy), r"ConnectLimit\(1\)")
        self.assertFailure(self.probe([url, "--connect-timeout", "3", "--timeout-ms", "1000"],
                                      without=env_without_proxy), "Timeout")

    def test_slow_answer_is_a_time_out_not_a_connect_limit(self):
        self.proxy.route("api.test", "/slow", Answer(body=b"late", delay_s=5))
        started = time.monotonic()
        self.assertFailure(self.probe(["https://api.test/slow", "--connect-timeout", "3", "--timeout-ms", "1500"]),
                           "Timeout")
        self.assertLess(time.monotonic() - started, 4.5)
        self.assertEqual(len(self.proxy.requests), 1)  # a time-out is not retried


class RetryTest(ProbeTest):
    def test_dropped_connection_is_retried_once(self):
        self.proxy.route_sequence("api.test", "/r", [Answer(drop=True), Answer(body=b"second time")])
        self.assertBody(self.probe(["https://api.test/r"]), b"second time")
        self.assertEqual(len(self.proxy.requests), 2)

    def test_two_drops_are_unreachable(self):
        self.proxy.route("api.test", "/r", Answer(drop=True))
        self.assertFailure(self.probe(["https://api.test/r"]), r'Unreachable\(".+"\)')
        self.assertEqual(len(self.proxy.requests), 2)

    def test_rate_limit_waits_and_asks_again(self):
        self.proxy.route_sequence("api.test", "/r", [Answer(status=429, headers={"Retry-After": "1"}),
                                                     Answer(body=b"after the pause")])
        started = time.monotonic()
        self.assertBody(self.probe(["https://api.test/r"]), b"after the pause")
        self.assertGreaterEqual(time.monotonic() - started, 1.0)

    def test_statuses(self):
        cases = [
            (Answer(status=429, headers={"Retry-After": "30"}), [], "RateLimited"),
            (Answer(status=403, headers={"X-RateLimit-Remaining": "0"}), [], "RateLimited"),
            (Answer(status=403, body=b"<title>Just a moment...</title>"), ["--credentialed"], "Blocked"),
            (Answer(status=401), ["--credentialed"], r"Unauthorized\(401\)"),
            (Answer(status=401), [], r"Refused\(401\)"),
            (Answer(status=503, headers={"Retry-After": "1"}), [], r"Status\(503\)"),
        ]
        for answer, flags, expected in cases:
            with self.subTest(expected=expected):
                self.proxy.clear_log()
                self.proxy.route("api.test", "/s", answer)
                self.assertFailure(self.probe(["https://api.test/s", *flags]), expected)
                self.assertEqual(len(self.proxy.requests), 1)


class BodyLimitTest(ProbeTest):
    # The limit under test is the size: a loaded machine moving 64 MiB through
    # the fixture proxy must not run into the request's own deadline instead.
    UNHURRIED = ["--size-only", "--timeout-ms", "600000"]

    def test_body_of_64_mib_is_read_and_one_byte_more_is_refused(self):
        self.proxy.route("api.test", "/full", Answer(body=b"a" * (64 * MIB)))
        self.proxy.route("api.test", "/over", Answer(body=b"a" * (64 * MIB + 1)))
        self.assertBody(self.probe(["https://api.test/full", *self.UNHURRIED], timeout=600), b"bytes 67108864\n")
        self.assertFailure(self.probe(["https://api.test/over", *self.UNHURRIED], timeout=600),
                           r'Unreachable\("the body is larger than 64 MiB"\)')

    def test_gzip_body_that_grows_past_the_limit_is_refused(self):
        self.proxy.route("api.test", "/bomb", Answer(body=b"\0" * (65 * MIB), gzip=True))
        self.assertFailure(self.probe(["https://api.test/bomb", *self.UNHURRIED], timeout=600),
                           r'Unreachable\("the body is larger than 64 MiB"\)')


class RedirectTest(ProbeTest):
    def test_credential_stays_within_its_origin(self):
        self.proxy.route("a.test", "/start", Answer(status=302, headers={"Location": "https://b.test/land"}))
        self.proxy.route("a.test", "/same", Answer(status=301, headers={"Location": "/moved?x=1"}))
        self.proxy.route("a.test", "/moved", Answer(body=b"same origin"))
        self.proxy.route("b.test", "/land", Answer(body=b"landed"))
        auth = ["--header", f"Authorization: Bearer {SECRET}"]

        out = self.assertFailure(self.probe(["https://a.test/start", "--credentialed", *auth]), r"Status\(302\)")
        self.assertNotIn(SECRET, out)
        self.assertEqual(self.proxy.requests_for("b.test"), [])

        self.assertBody(self.probe(["https://a.test/same", "--credentialed", *auth]), b"same origin")
        moved = self.proxy.requests_for("a.test", "/moved")[0]
        self.assertEqual((moved.query, moved.header("Authorization")), ("x=1", f"Bearer {SECRET}"))

        self.assertBody(self.probe(["https://a.test/start", "--header", "X-Trace: 1"]), b"landed")

    def test_other_scheme_or_port_is_another_origin(self):
        self.proxy.route("a.test", "/to-http", Answer(status=307, headers={"Location": "http://a.test/land"}))
        self.proxy.route("a.test", "/to-port", Answer(status=308, headers={"Location": "https://a.test:8443/land"}))
        for path in ("/to-http", "/to-port"):
            with self.subTest(path=path):
                self.assertFailure(self.probe([f"https://a.test{path}", "--credentialed"]), r"Status\(30[78]\)")
        self.assertEqual(self.proxy.requests_for("a.test", "/land"), [])

    def test_post_after_303_becomes_get(self):
        self.proxy.route("a.test", "/form", Answer(status=303, headers={"Location": "/result"}))
        self.proxy.route("a.test", "/result", Answer(body=b"result"))
        self.assertBody(self.probe(["https://a.test/form", "--post-json", "{}"]), b"result")
        result = self.proxy.requests_for("a.test", "/result")[0]
        self.assertEqual((result.method, result.body, result.header("Content-Type")), ("GET", b"", None))

    def test_eleventh_redirect_is_refused(self):
        self.proxy.route("a.test", "/loop", Answer(status=302, headers={"Location": "/loop"}))
        self.assertFailure(self.probe(["https://a.test/loop"]), r'Unreachable\(".+"\)')
        # ten redirects followed per attempt, and one retry of the whole
        self.assertEqual(len(self.proxy.requests_for("a.test", "/loop")), 22)


class SecretTest(ProbeTest):
    def test_no_key_in_any_failure_text(self):
        self.proxy.route("api.test", "/drop", Answer(drop=True))
        self.proxy.route("api.test", "/reset", Answer(reset=True))
        self.proxy.route("api.test", "/big", Answer(body=b"x" * (64 * MIB + 10)))
        self.proxy.route("api.test", "/slow", Answer(hang=True))
        self.proxy.fail_connect("refused.test", 403)
        key_query = ["--query", f"api_key={SECRET}"]
        key_header = ["--header", f"X-Api-Key: {SECRET}", "--credentialed"]
        cases = [
            (["https://api.test/drop", *key_query, *key_header], {}, ()),
            (["https://api.test/reset", *key_query], {}, ()),
            (["https://api.test/big", *key_query, "--size-only"], {}, ()),
            (["https://api.test/slow", *key_query, "--timeout-ms", "500"], {}, ()),
            (["https://refused.test/x", *key_query], {}, ()),
            (["https://no-such-host.invalid/x", *key_query], {}, ("HTTPS_PROXY", "HTTP_PROXY")),
            ([f"https://{SECRET}.invalid/x", *key_query], {}, ("HTTPS_PROXY", "HTTP_PROXY")),
            ([f"https://api.test/x?api_key={SECRET}"], {}, ("SSL_CERT_FILE",)),
            ([f"https://api .test/x?api_key={SECRET}"], {}, ()),
            ([f"ftp://api.test/x?api_key={SECRET}"], {}, ()),
            (["https://api.test/x", "--header", f"X-Api-Key: {SECRET}\r\nX-Evil: 1"], {}, ()),
            (["https://api.test/x", "--header", f"X-Api-Key: {SECRET}\n"], {}, ()),
        ]
        for args, env, without in cases:
            with self.subTest(args=args[0]):
                result = self.probe(args, env=env, without=without)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertNotIn(SECRET.encode(), result.stdout + result.stderr)

    def test_line_break_in_a_header_names_only_the_header(self):
        result = self.probe(["https://api.test/x", "--header", f"X-Api-Key: {SECRET}\r\nX-Evil: 1"])
        self.assertFailure(result, re.escape('Unreachable("header `X-Api-Key` holds a line break or NUL")'))
        self.assertEqual(self.proxy.requests + self.proxy.connects, [])


if __name__ == "__main__":
    unittest.main()
