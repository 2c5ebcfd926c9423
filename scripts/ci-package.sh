#!/usr/bin/env bash
# Installs SPLARN under a temporary prefix and builds the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(mktemp -d)
cmake --install build --prefix "$prefix"
test -x "$prefix/bin/splarn"
test -s "$prefix/share/man/man1/splarn.1"
man -l "$prefix/share/man/man1/splarn.1" >/dev/null 2>&1 || groff -man -Tutf8 "$prefix/share/man/man1/splarn.1" >/dev/null
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/splarn_*.deb | head -n 1)
dpkg-deb --contents "$deb" | grep -q 'usr/bin/splarn'
dpkg-deb --contents "$deb" | grep -q 'splarn.1'
echo "package: $deb"
rm -rf "$prefix"
