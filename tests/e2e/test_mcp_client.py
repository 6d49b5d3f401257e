"""The MCP server driven by the official TypeScript SDK client: it connects
to `velkaris mcp` over stdio, lists the tools and calls `search` against the
fixture proxy, and calls `sources` (skipped while that command is not in the
build).

The SDK is installed by scripts/test.sh into <build>/mcp-client; without it
the test is skipped, unless VELKARIS_MCP_CLIENT_REQUIRED=1 says it must run."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import unittest

from family_portals import DATAVERSE_HOSTS, FAMILY_ROUTES, family_body
from harness import Answer, ProxyTestCase, clean_env, source_count, vlk_bin

HERE = os.path.dirname(os.path.abspath(__file__))


def client_dir() -> str:
    folder = os.path.join(os.environ.get("VELKARIS_BUILD_DIR", ""), "mcp-client")
    sdk = os.path.join(folder, "node_modules", "@modelcontextprotocol", "sdk", "package.json")
    node = shutil.which("node")
    if node and os.path.isfile(sdk):
        return folder
    if os.environ.get("VELKARIS_MCP_CLIENT_REQUIRED") == "1":
        raise AssertionError(f"the MCP SDK client is not installed in {folder} (scripts/test.sh installs it)")
    raise unittest.SkipTest("the MCP SDK client is not installed; scripts/test.sh installs it")


class SdkClientTest(ProxyTestCase):
    def run_client(self, calls) -> dict:
        folder = client_dir()
        script = os.path.join(folder, "mcp_client.mjs")
        shutil.copyfile(os.path.join(HERE, "mcp_client.mjs"), script)
        env = clean_env(self.home.home, self.home.cache_dir, self.vlk_env())
        out = subprocess.run(["node", script, vlk_bin(), json.dumps(calls)], env=env, cwd=self.home.home,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(out.returncode, 0, out.stderr)
        return json.loads(out.stdout)

    def test_lists_tools_and_calls_search(self):
        ids = list(DATAVERSE_HOSTS)
        for sid in ids:
            host, path = FAMILY_ROUTES[sid]
            self.proxy.route(host, path, Answer.json(family_body(sid)))
        seen = self.run_client([["search", {"query": "ocean heat", "source": ids, "limit": 4}]])
        self.assertEqual(seen["server"], {"name": "velkaris", "version": "0.9.0"})
        self.assertIn(f"{source_count()} dataset sources", seen["instructions"])
        self.assertEqual([t["name"] for t in seen["tools"]], ["search", "sources", "inspect"])
        self.assertEqual(seen["tools"][0]["inputSchema"]["required"], ["query"])
        [search] = seen["calls"]
        self.assertFalse(search["isError"], search)
        self.assertEqual(search["structuredContent"]["schema"], "velkaris-search/1")
        self.assertEqual(len(search["structuredContent"]["results"]), 4)
        self.assertEqual(json.loads(search["content"][0]["text"]), search["structuredContent"])
        self.assertNoUnmatched()

    def test_calls_sources(self):
        [sources] = self.run_client([["sources", {}]])["calls"]
        self.assertFalse(sources["isError"], sources)
        self.assertEqual(sources["structuredContent"]["schema"], "velkaris-sources/1")
        self.assertEqual(json.loads(sources["content"][0]["text"]), sources["structuredContent"])


if __name__ == "__main__":
    unittest.main()
