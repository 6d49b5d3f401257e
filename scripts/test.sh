#!/usr/bin/env bash
# Builds everything and runs every test: unit tests and the end-to-end tests
# that drive the real binary through the loopback fixture proxy.
set -euo pipefail
cd "$(dirname "$0")/.."
VELKARIS_WITH_TESTS=1 bash scripts/setup.sh

# The MCP end-to-end test drives `vlk mcp` with the official MCP SDK client,
# run by Node.js (installed by the set-up for tests only).
MCP_SDK_VERSION=1.32.2
client=build/mcp-client
installed=$(node -p "require('./$client/node_modules/@modelcontextprotocol/sdk/package.json').version" 2>/dev/null || true)
if [[ "$installed" != "$MCP_SDK_VERSION" ]]; then
  mkdir -p "$client"
  npm install --prefix "$client" --no-audit --no-fund --loglevel=error "@modelcontextprotocol/sdk@$MCP_SDK_VERSION" >/dev/null
fi
export VELKARIS_MCP_CLIENT_REQUIRED=1

# Every fuzz target, built with the sanitizers and run briefly over its seeds,
# so that neither the targets nor the readers they feed break unnoticed.
bash scripts/fuzz.sh

cd build
ctest --output-on-failure -j "$(nproc)" --timeout 300
