#!/usr/bin/env bash
# Installs what is missing, builds, and launches the program.
# With no display available it runs inside a virtual X display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
program=${VELORA_BUILD_DIR:-$root/build}/lumarand-velora
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    exec xvfb-run -a "$program" "$@"
fi
exec "$program" "$@"
