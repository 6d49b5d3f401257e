"""Self-test of the loopback fixture proxy, driven by the curl command line tool."""

import gzip
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixture"))

from unittest import mock  # noqa: E402

from fixture_proxy import Answer, FixtureProxy  # noqa: E402
import harness  # noqa: E402

HOST = "api.example.org"
FIXTURE_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixture", "fixture_proxy.py")

# curl exit codes used below.
CURL_TIMEOUT = 28
CURL_EMPTY_REPLY = 52
CURL_RECV_ERROR = 56
CURL_PEER_CERT = 60

STATUS_MARK = b"\n@@status="


def curl(proxy, *args, cacert=True, timeout=10):
    """Runs curl through the proxy as the program would reach it: proxy and
    trust come from the environment the proxy hands out."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": tempfile.gettempdir()}
    env.update(proxy.env())
    cmd = ["curl", "-sS", "--no-progress-meter", "-w", STATUS_MARK.decode() + "%{http_code}"]
    if cacert:
        cmd += ["--cacert", proxy.ca_file]
    else:
        env.pop("SSL_CERT_FILE")
    cmd += list(args)
    proc = subprocess.run(cmd, env=env, capture_output=True, timeout=timeout)
    mark = re.compile(re.escape(STATUS_MARK) + rb"(\d+)")
    codes = mark.findall(proc.stdout)
    body = mark.sub(b"", proc.stdout)
    return proc.returncode, int(codes[0]) if codes else 0, body, proc.stderr.decode(errors="replace")


def wait_until(predicate, timeout=3.0):
    """The proxy logs a failed handshake on its own thread, shortly after the client gives up."""
    deadline = time.monotonic() + timeout
    while not predicate() and time.monotonic() < deadline:
        time.sleep(0.02)


class FixtureProxyTest(unittest.TestCase):
    def setUp(self):
        self.proxy = FixtureProxy()
        self.addCleanup(self.proxy.close)

    def test_json_answer_over_https_and_request_log(self):
        self.proxy.route(HOST, "/v1/search", Answer.json({"hits": [1, 2]}, headers={"X-Total": "2"}))
        rc, status, body, err = curl(self.proxy, "-H", "X-Token: secret", "-H", "Accept: application/json",
                                     "--data-binary", '{"q":"sea"}', f"https://{HOST}/v1/search?q=sea+ice&n=5")
        self.assertEqual((rc, status), (0, 200), err)
        self.assertEqual(json.loads(body), {"hits": [1, 2]})

        [seen] = self.proxy.requests
        self.assertEqual((seen.method, seen.scheme, seen.host, seen.port), ("POST", "https", HOST, 443))
        self.assertEqual((seen.path, seen.query), ("/v1/search", "q=sea+ice&n=5"))
        self.assertEqual(seen.query_pairs(), [("q", "sea ice"), ("n", "5")])
        self.assertIn(("X-Token", "secret"), seen.headers)
        self.assertEqual(seen.header("accept"), "application/json")
        self.assertEqual(seen.json(), {"q": "sea"})
        self.assertEqual(seen.url, f"https://{HOST}/v1/search?q=sea+ice&n=5")
        [connect] = self.proxy.connects
        self.assertEqual((connect.method, connect.host, connect.port), ("CONNECT", HOST, 443))
        self.assertEqual(self.proxy.unmatched, [])
        self.assertEqual(self.proxy.tls_errors, [])

    def test_gzip_answer_is_decoded_by_client(self):
        text = "ocean " * 500
        self.proxy.route(HOST, "/big", Answer(body=text, gzip=True))
        rc, status, body, err = curl(self.proxy, "--compressed", f"https://{HOST}/big")
        self.assertEqual((rc, status), (0, 200), err)
        self.assertEqual(body.decode(), text)
        rc, _, raw, err = curl(self.proxy, f"https://{HOST}/big")
        self.assertEqual(gzip.decompress(raw).decode(), text)

    def test_sequence_answers_in_order_then_repeats_last(self):
        self.proxy.route_sequence(HOST, "/flaky", [Answer(status=503, body="busy"),
                                                   Answer(status=429, headers={"Retry-After": "1"}),
                                                   Answer(body="fine")])
        codes = [curl(self.proxy, f"https://{HOST}/flaky")[1] for _ in range(4)]
        self.assertEqual(codes, [503, 429, 200, 200])

    def test_query_matching(self):
        self.proxy.route(HOST, "/q", Answer(body="any"))
        self.proxy.route(HOST, "/q", Answer(body="exact"), query="a=1&b=2")
        self.proxy.route(HOST, "/q", Answer(body="dict"), query={"kind": "x y"})
        self.proxy.route(HOST, "/q", Answer(body="callable"), query=lambda q: q.startswith("z="))
        self.proxy.route(HOST, "/p*", Answer(body="prefix"))
        cases = [("/q?a=1&b=2", "exact"), ("/q?b=2&a=1", "any"), ("/q", "any"),
                 ("/q?kind=x%20y&page=2", "dict"), ("/q?z=3", "callable"), ("/path/deep?x", "prefix")]
        for target, want in cases:
            with self.subTest(target=target):
                rc, status, body, err = curl(self.proxy, f"https://{HOST}{target}")
                self.assertEqual((status, body.decode()), (200, want), err)

    def test_delay_and_body_delay(self):
        self.proxy.route(HOST, "/slow", Answer(body="late", delay_s=0.4))
        self.proxy.route(HOST, "/trickle", Answer(body="x" * 1000, body_after_headers_delay_s=0.3, chunked=True))
        start = time.monotonic()
        rc, status, body, err = curl(self.proxy, f"https://{HOST}/slow")
        self.assertGreaterEqual(time.monotonic() - start, 0.4)
        self.assertEqual((status, body), (200, b"late"), err)
        rc, status, body, err = curl(self.proxy, f"https://{HOST}/trickle")
        self.assertEqual((rc, status, len(body)), (0, 200, 1000), err)
        rc, _, _, _ = curl(self.proxy, "-m", "0.3", f"https://{HOST}/slow")
        self.assertEqual(rc, CURL_TIMEOUT)

    def test_drop_reset_and_hang(self):
        self.proxy.route(HOST, "/drop", Answer(drop=True))
        self.proxy.route(HOST, "/reset", Answer(reset=True))
        self.proxy.route(HOST, "/hang", Answer(hang=True))
        self.assertEqual(curl(self.proxy, f"https://{HOST}/drop")[0], CURL_EMPTY_REPLY)
        self.assertEqual(curl(self.proxy, f"https://{HOST}/reset")[0], CURL_RECV_ERROR)
        self.assertEqual(curl(self.proxy, "-m", "0.5", f"https://{HOST}/hang")[0], CURL_TIMEOUT)
        self.assertEqual([r.path for r in self.proxy.requests], ["/drop", "/reset", "/hang"])

    def test_hang_connect_never_opens_the_tunnel(self):
        self.proxy.hang_connect("stuck.example.org")
        self.proxy.route("stuck.example.org", "/", Answer(body="unreached"))
        rc, _, _, err = curl(self.proxy, "--connect-timeout", "0.5", "https://stuck.example.org/")
        self.assertEqual(rc, CURL_TIMEOUT, err)
        self.assertEqual([c.host for c in self.proxy.connects], ["stuck.example.org"])
        self.assertEqual(self.proxy.requests, [])

    def test_close_aborts_waiting_clients(self):
        self.proxy.route(HOST, "/hang", Answer(hang=True))
        env = {"PATH": os.environ.get("PATH", ""), **self.proxy.env()}
        client = subprocess.Popen(["curl", "-sS", "--cacert", self.proxy.ca_file, f"https://{HOST}/hang"],
                                  env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(client.kill)
        self.assertTrue(self.proxy.wait_for_requests(1, timeout=5))
        start = time.monotonic()
        self.proxy.close()
        self.assertEqual(client.wait(timeout=5), CURL_RECV_ERROR)
        self.assertLess(time.monotonic() - start, 4)

    def test_survives_misbehaving_clients(self):
        self.proxy.route(HOST, "/", Answer(body="ok"))

        def exchange(data, read=True):
            with socket.create_connection((self.proxy.host, self.proxy.port), timeout=5) as s:
                s.sendall(data)
                return s.recv(4096) if read else b""

        self.assertTrue(exchange(b"NONSENSE\r\n\r\n").startswith(b"HTTP/1.1 400"))
        self.assertTrue(exchange(b"CONNECT bad/host:443 HTTP/1.1\r\n\r\n").startswith(b"HTTP/1.1 400"))
        exchange(b"GET http://x/ HTTP/1.1\r\nContent-Length: 99\r\n\r\nshort", read=False)
        reply = exchange(b"CONNECT " + HOST.encode() + b":443 HTTP/1.1\r\n\r\n")
        self.assertTrue(reply.startswith(b"HTTP/1.1 200"))
        with socket.create_connection((self.proxy.host, self.proxy.port), timeout=5) as s:
            s.sendall(b"CONNECT " + HOST.encode() + b":443 HTTP/1.1\r\n\r\n")
            s.recv(4096)
            s.sendall(b"this is not TLS\r\n" * 10)
            try:
                s.recv(4096)
            except ConnectionResetError:
                pass  # the proxy may abort with our bytes unread
        # Both tunnels that never completed a handshake are logged.
        wait_until(lambda: len(self.proxy.tls_errors) >= 2)
        self.assertEqual([h for h, _ in self.proxy.tls_errors], [HOST, HOST])
        self.assertEqual(curl(self.proxy, f"https://{HOST}/")[1:3], (200, b"ok"))

    def test_unknown_route_is_404_and_listed(self):
        self.proxy.route(HOST, "/known", Answer(body="ok"))
        rc, status, body, err = curl(self.proxy, f"https://{HOST}/unknown?x=1")
        self.assertEqual((status, body), (404, b"no fixture"))
        [miss] = self.proxy.unmatched
        self.assertEqual((miss.host, miss.path, miss.query), (HOST, "/unknown", "x=1"))

    def test_certificate_rejected_without_test_ca(self):
        self.proxy.route(HOST, "/", Answer(body="ok"))
        rc, _, _, err = curl(self.proxy, f"https://{HOST}/", cacert=False)
        self.assertEqual(rc, CURL_PEER_CERT, err)
        wait_until(lambda: self.proxy.tls_errors)
        self.assertEqual([h for h, _ in self.proxy.tls_errors], [HOST])
        self.assertEqual(self.proxy.requests, [])
        # The proxy keeps serving after the failed handshake.
        self.assertEqual(curl(self.proxy, f"https://{HOST}/")[1], 200)

    def test_keep_alive_and_chunked_request_body(self):
        self.proxy.route(HOST, "/up", Answer(status=201, body="made"))
        rc, status, body, err = curl(self.proxy, "-H", "Transfer-Encoding: chunked", "--data-binary", "a" * 5000,
                                     f"https://{HOST}/up", "--next", "--cacert", self.proxy.ca_file,
                                     f"https://{HOST}/up?again")
        self.assertEqual((rc, body), (0, b"mademade"), err)
        first, second = self.proxy.requests
        self.assertEqual(first.body, b"a" * 5000)
        self.assertEqual(first.header("Transfer-Encoding"), "chunked")
        self.assertEqual((second.method, second.query, second.body), ("GET", "again", b""))
        self.assertEqual(first.connection_id, second.connection_id)
        self.assertEqual(len(self.proxy.connects), 1)

    def test_plain_http_absolute_form(self):
        self.proxy.route("plain.example.org", "/feed.xml", Answer(body="<rss/>"))
        rc, status, body, err = curl(self.proxy, "-x", self.proxy.url, "http://plain.example.org/feed.xml?a=b")
        self.assertEqual((status, body), (200, b"<rss/>"), err)
        [seen] = self.proxy.requests
        self.assertEqual((seen.scheme, seen.host, seen.port, seen.path, seen.query),
                         ("http", "plain.example.org", 80, "/feed.xml", "a=b"))

    def test_thirty_parallel_requests(self):
        hosts = [f"h{i}.example.org" for i in range(30)]
        for i, host in enumerate(hosts):
            self.proxy.route(host, "/n", Answer.json({"n": i}, delay_s=2))
        start = time.monotonic()
        args = ["-Z", "--parallel-max", "30", "--parallel-immediate"]
        for host in hosts:
            args += [f"https://{host}/n", "-o", os.devnull]
        rc, _, _, err = curl(self.proxy, *args, timeout=120)
        self.assertEqual(rc, 0, err)
        # One after another they would take 60 s; half of that leaves room
        # for a loaded machine and still shows they overlapped.
        self.assertLess(time.monotonic() - start, 30)
        self.assertEqual(sorted(r.host for r in self.proxy.requests), sorted(hosts))
        self.assertEqual(len({r.connection_id for r in self.proxy.requests}), 30)
        self.assertEqual(self.proxy.tls_errors, [])


class HarnessTest(harness.ProxyTestCase):
    """The harness with stand-in binaries: env(1) shows the child's
    environment, curl shows that the proxy environment alone reaches the fixture."""

    LEAKY = {"HTTPS_PROXY": "http://leak:1", "https_proxy": "http://leak:1", "ALL_PROXY": "http://leak:1",
             "CI": "1", "NO_COLOR": "1", "CLICOLOR_FORCE": "1", "XDG_CACHE_HOME": "/leak", "HF_TOKEN": "x"}

    def child_env(self, run):
        with mock.patch.dict(os.environ, {**self.LEAKY, "VELKARIS_BIN": shutil.which("env")}):
            out = run()
        self.assertEqual(out.returncode, 0, out.stderr)
        return dict(line.split("=", 1) for line in out.stdout.splitlines())

    def test_run_vlk_environment_is_clean(self):
        env = self.child_env(lambda: harness.run_vlk([], env_extra={"NO_COLOR": "1", "LANG": None}))
        passed = {k for k in harness._PASS_THROUGH if k in os.environ}
        self.assertEqual(set(env) - passed, {"PATH", "HOME", "VELKARIS_CACHE_DIR", "NO_COLOR"})
        self.assertTrue(env["HOME"].startswith(tempfile.gettempdir()))
        self.assertNotEqual(env["HOME"], os.environ.get("HOME"))

    def test_proxy_case_merges_proxy_and_home(self):
        env = self.child_env(lambda: self.run_vlk([], env_extra={"VELKARIS_CACHE_DIR": None}))
        self.assertEqual(env["HTTPS_PROXY"], self.proxy.url)
        self.assertEqual(env["SSL_CERT_FILE"], self.proxy.ca_file)
        self.assertEqual(env["HOME"], self.home.home)
        self.assertNotIn("VELKARIS_CACHE_DIR", env)
        self.assertNotIn("ALL_PROXY", env)

    def test_proxy_environment_reaches_fixture(self):
        self.proxy.route(HOST, "/hello", Answer(body="hi"))
        with mock.patch.dict(os.environ, {"VELKARIS_BIN": shutil.which("curl")}):
            out = self.run_vlk(["-sS", f"https://{HOST}/hello"])
        self.assertEqual((out.returncode, out.stdout), (0, "hi"), out.stderr)
        self.assertNoUnmatched()
        with mock.patch.dict(os.environ, {"VELKARIS_BIN": shutil.which("curl")}):
            self.run_vlk(["-sS", f"https://{HOST}/other"])
        with self.assertRaises(AssertionError):
            self.assertNoUnmatched()


class StandaloneProxyTest(unittest.TestCase):
    def test_runs_from_a_routes_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            routes = os.path.join(tmp, "routes.json")
            with open(routes, "w") as f:
                json.dump([{"host": HOST, "path": "/a", "json": {"ok": True}},
                           {"host": HOST, "path": "/b", "body_base64": "AAEC"},
                           {"host": HOST, "path": "/c", "sequence": [{"status": 500}, {"body": "then"}]}], f)
            port_file, env_file = os.path.join(tmp, "port"), os.path.join(tmp, "env.json")
            proc = subprocess.Popen([sys.executable, FIXTURE_SCRIPT, "--routes", routes, "--port-file", port_file,
                                     "--env-file", env_file, "--ca-dir", os.path.join(tmp, "ca")],
                                    stdout=subprocess.DEVNULL)
            try:
                # Making the CA and starting Python takes a moment; a loaded or
                # sanitized machine may need many times the usual.
                deadline = time.monotonic() + 120
                while not os.path.exists(env_file) and proc.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.05)
                with open(port_file) as f:
                    port = int(f.read())
                with open(env_file) as f:
                    proxy_env = json.load(f)
                self.assertEqual(proxy_env["HTTPS_PROXY"], f"http://127.0.0.1:{port}")

                class Remote:
                    ca_file = proxy_env["SSL_CERT_FILE"]

                    @staticmethod
                    def env():
                        return proxy_env

                self.assertEqual(curl(Remote, f"https://{HOST}/a")[1:3], (200, b'{"ok": true}'))
                self.assertEqual(curl(Remote, f"https://{HOST}/b")[2], b"\x00\x01\x02")
                self.assertEqual([curl(Remote, f"https://{HOST}/c")[1] for _ in range(2)], [500, 200])
            finally:
                proc.terminate()
                self.assertEqual(proc.wait(timeout=5), 0)


if __name__ == "__main__":
    unittest.main()
