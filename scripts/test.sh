#!/usr/bin/env bash
# Builds everything and runs every test: unit tests and the end-to-end tests
# that drive the real binary through the loopback fixture proxy.
set -euo pipefail
cd "$(dirname "$0")/.."
VELKARIS_WITH_TESTS=1 bash scripts/setup.sh
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 300
