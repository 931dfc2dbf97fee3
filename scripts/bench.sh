#!/usr/bin/env bash
# Installs what is missing (including the benchmark-only packages), builds with the benchmark
# programs, and prints the benchmark table. Not part of scripts/test.sh; never fails a build.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export VELORA_BUILD_DIR=${VELORA_BUILD_DIR:-$root/build}

if ! "$root/scripts/install-deps.sh"; then
    echo "bench: could not install the build dependencies"
    exit 0
fi
# Benchmark-only: Google Benchmark, and pywebview with the WebKitGTK 4.0 bindings it uses.
bench_packages=(libbenchmark-dev python3-webview gir1.2-webkit2-4.0 python3-gi)
"$root/scripts/install-deps.sh" "${bench_packages[@]}" ||
    echo "bench: could not install ${bench_packages[*]}; the figures that need them will be missing"
if ! /usr/bin/python3 -c 'import webview, gi; gi.require_version("WebKit2", "4.0")' 2>/dev/null; then
    export VELORA_BENCH_NO_PYWEBVIEW="not measured: python3-webview with gir1.2-webkit2-4.0 is not importable"
fi

if ! "$root/scripts/build.sh" -DVELORA_BUILD_BENCH=ON; then
    echo "bench: the build failed; no figures"
    exit 0
fi
"$root/bench/run.sh"
exit 0
