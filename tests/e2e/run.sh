#!/usr/bin/env bash
# Runs the end-to-end tests inside private namespaces (tests/e2e/namespace.sh), where the editor
# host resolves to a local HTTPS server whose certificate authority is trusted.
#   tests/e2e/run.sh [node test files...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [[ "${1:-}" != "--in-namespace" ]]; then
    exec "$here/namespace.sh" "$0" --in-namespace "$@"
fi
shift
if [[ $# -eq 0 ]]; then
    set -- "$here"/*.test.mjs
fi
# One file at a time: every file binds the editor host's port.
status=0
for file in "$@"; do
    # A stuck scenario fails its test after 3 minutes, and a stuck file is stopped after 10,
    # so one hang can never hold up the whole run.
    timeout --kill-after=10 600 node --test --test-timeout=180000 "$file" || status=1
done
exit $status
