#!/usr/bin/env bash
# Installs SPLARN under a temporary prefix and builds the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(mktemp -d)
cmake --install build --prefix "$prefix"
test -x "$prefix/bin/splarn"
test -s "$prefix/share/man/man1/splarn.1"
# The manual page renders, and without a single warning from groff, man or
# mandoc's checker.
warnings=$(groff -man -ww -z "$prefix/share/man/man1/splarn.1" 2>&1
           MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/splarn.1" 2>&1 >/dev/null
           mandoc -T lint "$prefix/share/man/man1/splarn.1" 2>&1) || true
if [ -n "$warnings" ]; then echo "splarn.1: $warnings" >&2; exit 1; fi
man -l "$prefix/share/man/man1/splarn.1" >/dev/null
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/splarn_*.deb | head -n 1)
# The listing is taken whole first: grep -q stops reading at its first match,
# and under pipefail the writer's broken pipe would fail the check.
contents=$(dpkg-deb --contents "$deb")
grep -q 'usr/bin/splarn$' <<<"$contents"
grep -q 'usr/share/man/man1/splarn.1' <<<"$contents"
echo "package: $deb"
rm -rf "$prefix"
