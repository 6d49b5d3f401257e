"""End-to-end tests of `velkaris mcp`: a scripted session with the real
binary through pipes. Replies are compared on the wire (compact, sorted
keys); tool calls run real children against the loopback fixture proxy,
and the server's children are checked through /proc."""

from __future__ import annotations

import json
import os
import queue
import subprocess
import threading
import time
import unittest

from family_portals import DATAVERSE_HOSTS, FAMILY_ROUTES, family_body
from harness import Answer, ProxyTestCase, clean_env, source_count, vlk_bin
from mcp_session import McpSession, children_of, process_exists, wire

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
GOLDEN_TOOLS = os.path.join(DATA, "mcp_tools_list.json")

META = {"io.modelcontextprotocol/serverInfo": {"name": "velkaris", "version": "0.9.0"}}
LIST_HINT = "pass the arguments tools/list gives this tool, with the values it lists"
HANGING = "harvard-dataverse"


def instructions() -> str:
    return (f"velkaris searches {source_count()} dataset sources with one query. `search` returns one merged, "
            "deduplicated, ranked list; `sources` lists the sources and whether their keys are set; `inspect` reads "
            "one dataset page's schema.org or Croissant metadata.")


def result(id, body: dict) -> str:
    return wire({"id": id, "jsonrpc": "2.0", "result": {**body, "_meta": META, "resultType": "complete"}})


def error(id, code: int, message: str, data=None) -> str:
    body = {"code": code, "message": message}
    if data is not None:
        body["data"] = data
    return wire({"error": body, "id": id, "jsonrpc": "2.0"})


def tool_error(id, message: str, hint: str, causes=()) -> str:
    text = f"Error: {message}\n" + "".join(f"  Cause: {c}\n" for c in causes) + f"  Try:   {hint}"
    event = {"causes": list(causes), "event": "error", "message": message, "schema": "velkaris-events/1",
             "try": hint}
    return result(id, {"content": [{"text": text, "type": "text"}], "isError": True, "structuredContent": event})


class McpTestCase(ProxyTestCase):
    def session(self, args=None, env_extra=None) -> McpSession:
        env = clean_env(self.home.home, self.home.cache_dir, self.vlk_env(env_extra))
        stderr_path = self.home.path(f"mcp-stderr-{time.monotonic_ns()}.txt")
        s = McpSession(vlk_bin(), env, args=args, cwd=self.home.home, stderr_path=stderr_path)
        self.addCleanup(s.kill)
        return s

    def route_family(self, ids) -> None:
        for sid in ids:
            host, path = FAMILY_ROUTES[sid]
            self.proxy.route(host, path, Answer.json(family_body(sid)))

    def route_hanging(self) -> None:
        host, path = FAMILY_ROUTES[HANGING]
        self.proxy.route(host, path, Answer(hang=True))

    def hanging_call(self, s: McpSession, id) -> None:
        s.call("search", {"query": "slow", "source": [HANGING]}, id=id)

    @staticmethod
    def end_process(proc: subprocess.Popen) -> None:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        for stream in (proc.stdin, proc.stdout, proc.stderr):
            if stream and not stream.closed:
                stream.close()

    def assertGone(self, pid: int) -> None:
        deadline = time.monotonic() + 10
        while process_exists(pid) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertFalse(process_exists(pid), f"child {pid} is still there (a zombie if its state is Z)")


class ProtocolTest(McpTestCase):
    def test_initialize_negotiates_each_version(self):
        s = self.session()
        cases = [("2025-11-25", "2025-11-25"), ("2025-06-18", "2025-06-18"), ("2026-07-28", "2025-11-25"),
                 ("1999-01-01", "2025-11-25"), (None, "2025-11-25")]
        for asked, negotiated in cases:
            params = {"protocolVersion": asked, "capabilities": {}, "clientInfo": {"name": "t", "version": "1"}}
            if asked is None:
                params = {}
            id = s.request("initialize", params)
            self.assertEqual(s.read_line(), result(id, {
                "capabilities": {"tools": {}}, "instructions": instructions(), "protocolVersion": negotiated,
                "serverInfo": {"name": "velkaris", "version": "0.9.0"}}), asked)
        id = s.request("server/discover")
        self.assertEqual(s.read_line(), result(id, {
            "cacheScope": "public", "capabilities": {"tools": {}}, "instructions": instructions(),
            "supportedVersions": ["2026-07-28", "2025-11-25", "2025-06-18"], "ttlMs": 3600000}))
        self.assertEqual(s.finish(), 0)

    def test_protocol_version_in_meta(self):
        s = self.session()
        s.request("ping", {"_meta": {"io.modelcontextprotocol/protocolVersion": "2025-06-18"}}, id=1)
        self.assertEqual(s.read_line(), error(1, -32022, "Unsupported protocol version", {
            "requested": "2025-06-18", "supported": ["2026-07-28", "2025-11-25", "2025-06-18"]}))
        s.request("ping", {"_meta": {"io.modelcontextprotocol/protocolVersion": "2026-07-28"}}, id=2)
        self.assertEqual(s.read_line(), error(
            2, -32602, "a 2026-07-28 request carries io.modelcontextprotocol/clientCapabilities in _meta"))
        s.request("ping", {"_meta": {"io.modelcontextprotocol/protocolVersion": "2026-07-28",
                                     "io.modelcontextprotocol/clientCapabilities": {}}}, id=3)
        self.assertEqual(s.read_line(), result(3, {}))

    def test_notifications_are_never_answered_and_ping_is(self):
        s = self.session()
        s.send({"jsonrpc": "2.0", "method": "notifications/initialized"})
        s.send({"jsonrpc": "2.0", "method": "notifications/cancelled", "params": {"requestId": 99}})
        s.send({"method": "notifications/cancelled", "params": {"requestId": 99}})
        s.send({"jsonrpc": "2.0", "id": 5, "result": {}})
        s.send_raw(b'{"jsonrpc":"2.0","id":"p","method":"ping"}\n')
        self.assertEqual(s.read_line(), '{"id":"p","jsonrpc":"2.0","result":{"_meta":{"io.modelcontextprotocol/'
                                        'serverInfo":{"name":"velkaris","version":"0.9.0"}},"resultType":"complete"}}')
        self.assertEqual(s.finish(), 0)
        self.assertIsNone(s.read_line(timeout=5))

    def test_malformed_lines_are_answered_and_serving_goes_on(self):
        s = self.session()
        not_json = error(None, -32700, "not JSON in UTF-8")
        not_object = error(None, -32600, "a message is one JSON object; batches are not part of MCP")
        cases = [
            (b"not json\n", not_json),
            (b'{"jsonrpc":"2.0","id":1,"method":"ping"} trailing\n', not_json),
            (b'{"jsonrpc":"2.0","id":1,"method":"p\xffng"}\n', not_json),
            (b"[" * 129 + b"]" * 129 + b"\n", not_json),
            (b'[{"jsonrpc":"2.0","id":1,"method":"ping"}]\n', not_object),
            (b'{"id":1,"method":"ping"}\n', error(1, -32600, 'jsonrpc must be "2.0"')),
            (b'{"jsonrpc":"2.0","id":[1],"method":5}\n', error([1], -32600, "a request names its method as a string")),
            (b'{"jsonrpc":"2.0","id":{"a":1},"method":"ping"}\n', error(None, -32600, "a request id is a string or a number")),
            (b'{"jsonrpc":"2.0","id":1,"method":"Ping"}\n', error(1, -32601, "unknown method Ping")),
        ]
        for line, expected in cases:
            s.send_raw(line)
            self.assertEqual(s.read_line(), expected, line[:60])
        # Lines that get no reply at all.
        s.send_raw(b"\n   \t\r\n{}\n")
        s.send_raw(b"[" * 128 + b"]" * 128 + b"\n")
        self.assertEqual(s.read_line(), not_object)
        s.request("ping", id=9)
        self.assertEqual(s.read_line(), result(9, {}))
        self.assertEqual(s.finish(), 0)

    def test_input_edges(self):
        env = clean_env(self.home.home, self.home.cache_dir, self.vlk_env())
        ping = b'{"jsonrpc":"2.0","id":1,"method":"ping"}'
        # A last line without a line feed is still a message.
        out = subprocess.run([vlk_bin(), "mcp"], input=ping, capture_output=True, env=env, timeout=30)
        self.assertEqual((out.returncode, out.stdout.decode()), (0, result(1, {}) + "\n"))
        self.assertEqual(out.stderr.decode(), "▸ serving search, sources, inspect over MCP on stdio\n")
        # A stdin that is not open is the end of input.
        out = subprocess.run([vlk_bin(), "--json", "mcp"], stdin=None, capture_output=True, env=env, timeout=30,
                             preexec_fn=lambda: os.close(0))
        self.assertEqual((out.returncode, out.stdout), (0, b""))
        self.assertEqual(json.loads(out.stderr)["event"], "stage")
        # Any other read error ends serving as an error.
        directory = os.open(self.home.home, os.O_RDONLY)
        try:
            out = subprocess.run([vlk_bin(), "-q", "mcp"], stdin=directory, capture_output=True, env=env, timeout=30)
        finally:
            os.close(directory)
        self.assertEqual(out.returncode, 1)
        self.assertTrue(out.stderr.decode().startswith("Error: cannot read stdin: "), out.stderr)

    def test_tools_list_matches_the_golden_document(self):
        s = self.session()
        s.request("tools/list", id=1)
        line = s.read_line()
        reply = json.loads(line)
        if os.environ.get("VELKARIS_UPDATE_GOLDEN") == "1":
            with open(GOLDEN_TOOLS, "w") as f:
                json.dump(reply["result"], f, indent=2, sort_keys=True, ensure_ascii=False)
                f.write("\n")
            self.skipTest(f"rewrote {GOLDEN_TOOLS}")
        with open(GOLDEN_TOOLS) as f:
            golden = json.load(f)
        self.assertEqual(line, wire({"id": 1, "jsonrpc": "2.0", "result": golden}),
                         "tools/list changed; if intended, rerun with VELKARIS_UPDATE_GOLDEN=1 and review the diff")


class ToolCallTest(McpTestCase):
    def test_search_over_fixture_sources(self):
        ids = list(DATAVERSE_HOSTS)
        self.route_family(ids)
        s = self.session()
        s.call("search", {"query": "ocean heat", "source": ids, "limit": 3}, id=1)
        reply = s.read(timeout=60)
        self.assertNoUnmatched()
        for host in DATAVERSE_HOSTS.values():
            [req] = self.proxy.requests_for(host, "/api/search")
            self.assertEqual(req.query_pairs()[0], ("q", "ocean heat"))
        self.assertEqual(list(reply), ["id", "jsonrpc", "result"])
        res = reply["result"]
        self.assertEqual(list(res), ["_meta", "content", "isError", "resultType", "structuredContent"])
        self.assertEqual(res["_meta"], META)
        self.assertEqual((res["isError"], res["resultType"]), (False, "complete"))
        [content] = res["content"]
        self.assertEqual(list(content), ["text", "type"])
        self.assertEqual(content["type"], "text")
        # The text is the child's own compact document (its field order, no
        # line feed); structuredContent is the same document.
        self.assertFalse(content["text"].endswith("\n"))
        self.assertTrue(content["text"].startswith('{"schema":"velkaris-search/1","query":"ocean heat"'))
        doc = res["structuredContent"]
        self.assertEqual(json.loads(content["text"]), doc)
        self.assertEqual(len(doc["results"]), 3)
        self.assertEqual(sorted(src["id"] for src in doc["sources"]), sorted(ids))
        self.assertTrue(all(src["status"] == "ok" for src in doc["sources"]))
        self.assertEqual(s.finish(), 0)

    def test_refused_calls(self):
        s = self.session()
        s.call("Search", {"query": "q"}, id=1)
        self.assertEqual(s.read_line(), error(1, -32602, "Unknown tool: Search"))
        s.request("tools/call", {"arguments": {}}, id=2)
        self.assertEqual(s.read_line(), error(2, -32602, "tools/call names a tool"))
        s.call("sources", [], id=3)
        self.assertEqual(s.read_line(), error(3, -32602, "tool arguments are a JSON object"))
        s.call("search", {"query": "q", "only": ["zenodo"]}, id=4)
        self.assertEqual(s.read_line(), tool_error(4, "search has no argument `only`",
                                                   "tools/list shows the arguments it takes"))
        s.call("search", {"query": "q", "limit": "5"}, id=5)
        self.assertEqual(s.read_line(), tool_error(5, "`limit` takes an integer",
                                                   "tools/list shows the type of each argument"))
        s.call("search", {"query": "q", "timeout": 0}, id=6)
        self.assertEqual(s.read_line(), tool_error(
            6, "timeout 0 waits for every source, and a search over MCP always has a deadline",
            "pass a timeout of 1 or more seconds, or leave it out for the default"))
        s.call("search", {"limit": 2}, id=7)
        self.assertEqual(s.read_line(), tool_error(7, "search needs `query`", LIST_HINT))
        self.assertEqual(s.finish(), 0)
        self.assertEqual(s.children(), {})

    def test_a_value_the_child_refuses_comes_back_as_a_tool_error_naming_the_tool_list(self):
        s = self.session()
        s.call("search", {"query": "q", "sort": "sideways"}, id="u")
        reply = s.read(timeout=60)
        res = reply["result"]
        self.assertTrue(res["isError"])
        event = res["structuredContent"]
        self.assertEqual(event["try"], LIST_HINT)
        self.assertIn("sideways", event["message"])
        self.assertTrue(res["content"][0]["text"].startswith("Error: "))
        self.assertTrue(res["content"][0]["text"].endswith(f"\n  Try:   {LIST_HINT}"))
        self.assertEqual(s.finish(), 0)
        # The child's error event was copied to the server's stderr too.
        self.assertIn('"event":"error"', s.stderr_text())

    def test_a_refused_value_is_echoed_as_given_c1_control_included(self):
        s = self.session()
        s.call("search", {"query": "q", "sort": "new\u0085est"}, id="c1")
        res = s.read(timeout=60)["result"]
        self.assertTrue(res["isError"])
        message = res["structuredContent"]["message"]
        self.assertTrue(message.startswith("invalid value 'new\u0085est' for "), message)
        self.assertIn("invalid value 'new\u0085est' for ", res["content"][0]["text"])
        self.assertEqual(s.finish(), 0)

    def test_sources_tool(self):
        s = self.session()
        s.call("sources", id=1)
        res = s.read(timeout=60)["result"]
        self.assertFalse(res["isError"], res)
        doc = res["structuredContent"]
        self.assertEqual(doc["schema"], "velkaris-sources/1")
        self.assertEqual(json.loads(res["content"][0]["text"]), doc)

    def test_inspect_tool_on_a_saved_page(self):
        page = ('<html><head><script type="application/ld+json">'
                + json.dumps({"@context": "https://schema.org", "@type": "Dataset", "name": "Ocean heat content",
                              "distribution": [{"@type": "DataDownload", "name": "heat.csv",
                                                "contentUrl": "https://data.example/heat.csv",
                                                "encodingFormat": "text/csv"}]})
                + "</script></head><body></body></html>")
        self.proxy.route("data.example", "/dataset/heat",
                         Answer(body=page.encode(), headers={"Content-Type": "text/html; charset=utf-8"}))
        s = self.session()
        s.call("inspect", {"url": "https://data.example/dataset/heat"}, id=1)
        res = s.read(timeout=60)["result"]
        self.assertFalse(res["isError"], res)
        doc = res["structuredContent"]
        self.assertEqual(doc["schema"], "velkaris-inspect/1")
        self.assertEqual(json.loads(res["content"][0]["text"]), doc)
        self.assertIn("Ocean heat content", res["content"][0]["text"])

    def test_children_get_the_servers_flags_and_environment(self):
        self.route_hanging()
        s = self.session(args=["-q", "-v", "-v", "--connect-timeout", "7"])
        self.hanging_call(s, 1)
        [pid] = s.wait_for_children(1)
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            argv = f.read().split(b"\0")[:-1]
        self.assertEqual([a.decode() for a in argv[1:]], [
            "--quiet", "--verbose", "--verbose", "search", "--json", f"--source={HANGING}", "--timeout=20", "--",
            "slow"])
        self.assertEqual(os.path.realpath(argv[0].decode()), os.path.realpath(vlk_bin()))
        with open(f"/proc/{pid}/environ", "rb") as f:
            environ = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
        self.assertEqual(environ[b"VELKARIS_CONNECT_TIMEOUT"], b"7")
        self.assertEqual(environ[b"VELKARIS_CACHE_DIR"], self.home.cache_dir.encode())
        self.assertEqual(os.readlink(f"/proc/{pid}/fd/0"), "/dev/null")
        self.assertTrue(os.readlink(f"/proc/{pid}/fd/1").startswith("pipe:"))
        self.assertEqual(s.finish(), 0)
        self.assertGone(pid)


class RelayedStderrTest(McpTestCase):
    QUERY_BYTES = 60_000

    def slow_stderr_session(self) -> tuple[McpSession, list, threading.Thread]:
        """A session whose stderr is a pipe read a little at a time, so that
        the server's writes to it block and are cut into pieces."""
        fifo = self.home.path("stderr.fifo")
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)  # so the server's open for writing succeeds
        env = clean_env(self.home.home, self.home.cache_dir, self.vlk_env())
        s = McpSession(vlk_bin(), env, cwd=self.home.home, stderr_path=fifo)
        self.addCleanup(s.kill)
        os.set_blocking(reader, True)
        received: list = []

        def read_slowly() -> None:
            while chunk := os.read(reader, 1024):
                received.append(chunk)
                time.sleep(0.001)
            os.close(reader)

        drain = threading.Thread(target=read_slowly, daemon=True)
        drain.start()
        return s, received, drain

    def test_lines_of_concurrent_calls_never_mix_on_a_slow_stderr(self):
        # Regression: a relayed line longer than a pipe's atomic write was cut
        # into pieces that mixed with other calls' lines.
        ids = list(DATAVERSE_HOSTS)[:1]
        self.route_family(ids)
        s, received, drain = self.slow_stderr_session()
        queries = [letter * self.QUERY_BYTES for letter in "wxyz"]
        for n, query in enumerate(queries, 1):
            s.call("search", {"query": query, "source": ids}, id=n)
        self.assertEqual(sorted(s.read(timeout=120)["id"] for _ in queries), [1, 2, 3, 4])
        self.assertEqual(s.finish(timeout=120), 0)
        s.kill()  # closes this side's handle on the pipe too, so the reader sees its end
        drain.join(timeout=120)
        own, *relayed = b"".join(received).decode("utf-8").splitlines()
        self.assertEqual(own, "▸ serving search, sources, inspect over MCP on stdio")
        events = [json.loads(line) for line in relayed]  # each one whole, or this fails
        for query in queries:
            self.assertTrue(any(query in event["message"] for event in events if event["event"] == "stage"),
                            f"no whole stage event for the query of {query[0]}")


class RunningCallsTest(McpTestCase):
    def test_busy_duplicate_cancel_and_end_of_input(self):
        self.route_hanging()
        s = self.session()
        for id in (1, 2, 3, 4):
            self.hanging_call(s, id)
        children = s.wait_for_children(4)
        self.assertEqual(len(children), 4, children)

        s.call("sources", id=5)
        self.assertEqual(s.read_line(), tool_error(
            5, "4 calls are already running, the most vlk mcp runs at once",
            "wait for one to answer, or cancel one, then call again"))
        self.hanging_call(s, 2)
        self.assertEqual(s.read_line(), error(2, -32600, "a request with this id is still running"))
        s.request("ping", id="p")
        self.assertEqual(s.read_line(), result("p", {}))

        # Cancelling "1" or 1.0 is not cancelling 1.
        s.cancel("1")
        s.cancel(1.0)
        time.sleep(0.3)
        self.assertEqual(len(s.children()), 4)
        s.cancel(1)
        deadline = time.monotonic() + 10
        while len(s.children()) > 3 and time.monotonic() < deadline:
            time.sleep(0.02)
        left = s.children()
        self.assertEqual(len(left), 3, left)
        self.assertNotIn("Z", left.values())
        [cancelled] = set(children) - set(left)
        self.assertGone(cancelled)
        self.assertTrue(s.nothing_within(0.5), "a cancelled call is never answered")

        # The id is free again.
        s.call("sources", id=1)
        reply = s.read(timeout=60)
        self.assertEqual(reply["id"], 1)

        # The end of input stops the three still running; none answers.
        started = time.monotonic()
        self.assertEqual(s.finish(), 0)
        self.assertLess(time.monotonic() - started, 10, "the end of input waited for the children's deadline")
        self.assertIsNone(s.read_line(timeout=5))
        for pid in left:
            self.assertGone(pid)
        self.assertEqual(children_of(s.proc.pid), {})

    def test_closed_stdout_ends_the_server_with_status_0(self):
        self.route_hanging()
        env = clean_env(self.home.home, self.home.cache_dir, self.vlk_env())
        proc = subprocess.Popen([vlk_bin(), "mcp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env, cwd=self.home.home)
        self.addCleanup(self.end_process, proc)
        proc.stdin.write(json.dumps({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {
            "name": "search", "arguments": {"query": "slow", "source": [HANGING]}}}).encode() + b"\n")
        proc.stdin.flush()
        deadline = time.monotonic() + 15
        while not children_of(proc.pid) and time.monotonic() < deadline:
            time.sleep(0.02)
        [child] = children_of(proc.pid)
        proc.stdout.close()
        proc.stdin.write(b'{"jsonrpc":"2.0","id":2,"method":"ping"}\n')
        proc.stdin.flush()
        self.assertEqual(proc.wait(timeout=15), 0)
        stderr = proc.stderr.read().decode()
        self.assertEqual(stderr.splitlines()[0], "▸ serving search, sources, inspect over MCP on stdio")
        self.assertNotIn("Error", stderr)
        self.assertGone(child)


if __name__ == "__main__":
    unittest.main()
