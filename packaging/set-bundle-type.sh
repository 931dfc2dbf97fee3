#!/usr/bin/env bash
# Marks an executable with the package format it is shipped in, as reported to the page by
# plugin:app|bundle_type: overwrites the last three bytes of the 27-byte packaging marker.
#   packaging/set-bundle-type.sh <executable> deb|rpm|appimage|msi|nsis
set -euo pipefail
executable=$1
case $2 in
    deb) code=DEB ;; rpm) code=RPM ;; appimage) code=APP ;; msi) code=MSI ;; nsis) code=NSS ;;
    *) echo "unknown package format: $2" >&2; exit 2 ;;
esac
count=$(grep -c -a -o '__VELORA_PACKAGE_FORMAT_[A-Z][A-Z][A-Z]' "$executable" || true)
if [[ "$count" != 1 ]]; then
    echo "expected exactly one packaging marker in $executable, found $count" >&2
    exit 1
fi
perl -0777 -pi -e "s/__VELORA_PACKAGE_FORMAT_[A-Z]{3}/__VELORA_PACKAGE_FORMAT_$code/" "$executable"
