#!/usr/bin/env bash
# Builds everything and runs every test: unit tests and the end-to-end tests
# that drive the real binary through the loopback fixture proxy.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# The MCP end-to-end test drives `vlk mcp` with the official MCP SDK client,
# run by Node.js; installed here only, never by the build.
MCP_SDK_VERSION=1.32.2
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "test: installing nodejs npm" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
client=build/mcp-client
installed=$(node -p "require('./$client/node_modules/@modelcontextprotocol/sdk/package.json').version" 2>/dev/null || true)
if [[ "$installed" != "$MCP_SDK_VERSION" ]]; then
  mkdir -p "$client"
  npm install --prefix "$client" --no-audit --no-fund --loglevel=error "@modelcontextprotocol/sdk@$MCP_SDK_VERSION" >/dev/null
fi
export VELKARIS_MCP_CLIENT_REQUIRED=1

cd build
ctest --output-on-failure -j "$(nproc)" --timeout 300
