#!/usr/bin/env bash
# Installs what building, running and testing the program needs on Debian 12 (as root), and any
# further packages named as arguments. Only missing packages are installed.
#   scripts/install-deps.sh [package...]
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    libwebkit2gtk-4.1-dev libgtk-3-dev libsoup-3.0-dev nlohmann-json3-dev libgtest-dev
    libx11-dev
    xvfb xauth xdotool x11-utils openbox webkit2gtk-driver
    openssl iproute2 util-linux ca-certificates
)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
