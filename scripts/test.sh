#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: C++ unit tests, page-script tests under
# Node, and end-to-end tests of the real program under Xvfb against a local editor host.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export VELORA_BUILD_DIR=${VELORA_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

echo "== C++ unit tests"
ctest --test-dir "$VELORA_BUILD_DIR" --output-on-failure -j "$(nproc)"

echo "== Page-script tests"
node --test "$root"/tests/js/*.test.mjs

echo "== End-to-end tests"
"$root/tests/e2e/run.sh"
