#!/usr/bin/env bash
# Runs the benchmark driver (bench/run.mjs) inside the same private namespaces as the end-to-end
# tests (tests/e2e/namespace.sh). Needs root and a build with -DVELORA_BUILD_BENCH=ON; see
# scripts/bench.sh, which does everything. Never fails: problems show up in the table.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/../tests/e2e/namespace.sh" node "$here/run.mjs" || echo "bench: the driver stopped with status $?"
build=${VELORA_BUILD_DIR:-$here/../build}
if [[ -x "$build/bench/velora_core_bench" ]]; then
    echo
    echo "== Core (Google Benchmark)"
    "$build/bench/velora_core_bench" --benchmark_min_time=0.2 --benchmark_repetitions=7 \
        --benchmark_report_aggregates_only=true || echo "bench: velora_core_bench stopped with status $?"
else
    echo "velora_core_bench was not built (Google Benchmark, libbenchmark-dev, not found)"
fi
exit 0
