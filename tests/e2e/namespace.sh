#!/usr/bin/env bash
# Runs a command inside private mount and network namespaces where the editor host resolves to
# 127.0.0.1 and a throwaway certificate authority, which signed a certificate for that host, is
# trusted. Nothing on the machine changes and nothing leaves the namespaces. The command finds
# server.key and server.crt in $VELORA_TEST_CERT_DIR and the host name in $VELORA_EDITOR_HOST.
#   tests/e2e/namespace.sh command [args...]
# Used by the end-to-end tests (tests/e2e/run.sh) and the benchmarks (bench/run.sh).
set -euo pipefail
host=${VELORA_EDITOR_HOST:-lumarand.kestrafel.fr}
# Two more names served by the same local server, for pages the access policy must refuse: another
# HTTPS host, and a sub-domain of the editor host.
other_host=${VELORA_OTHER_HOST:-elsewhere.velora.test}
sub_host=www.$host

if [[ "${1:-}" != "--inside" ]]; then
    work=$(mktemp -d /tmp/velora-ns.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    # A throwaway certificate authority and a server certificate for the three names.
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Velora test CA" \
        -keyout "$work/ca.key" -out "$work/ca.crt" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -subj "/CN=$host" \
        -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
    printf 'subjectAltName=DNS:%s,DNS:%s,DNS:%s\nbasicConstraints=CA:FALSE\n' \
        "$host" "$sub_host" "$other_host" > "$work/ext.cnf"
    openssl x509 -req -in "$work/server.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" \
        -CAcreateserial -days 2 -extfile "$work/ext.cnf" -out "$work/server.crt" 2>/dev/null
    status=0
    unshare -m -n -- "$0" --inside "$work" "$@" || status=$?
    exit $status
fi

shift
work=$1
shift
# Without a non-loopback IPv4 address the resolver refuses every name.
ip link set lo up
ip addr add 192.0.2.1/32 dev lo
{ cat /etc/hosts; echo "127.0.0.1 $host $sub_host $other_host"; } > "$work/hosts"
mount --bind "$work/hosts" /etc/hosts
cat /etc/ssl/certs/ca-certificates.crt "$work/ca.crt" > "$work/ca-certificates.crt"
mount --bind "$work/ca-certificates.crt" /etc/ssl/certs/ca-certificates.crt

export VELORA_TEST_CERT_DIR=$work VELORA_EDITOR_HOST=$host VELORA_OTHER_HOST=$other_host
exec "$@"
