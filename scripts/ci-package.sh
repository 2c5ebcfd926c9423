#!/usr/bin/env bash
# The installed form of SPLARN: the manual page checked by every formatter,
# `cmake --install` from build/, and the Debian package built the Debian way
# from the committed tree alone (what is not committed is not in it),
# checked by lintian, its fields and file list, its binary's hardening, and
# installed into a throwaway root where the program runs a cut and the
# manual page renders, then removed again.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "ci-package: $*" >&2; exit 1; }

# The manual page renders without a single warning from groff, man or
# mandoc's checker, in a UTF-8 terminal: its character-set table shows the
# screen's glyphs themselves, which an ASCII device has no form for.
page_warnings() {
  { groff -man -ww -z -Tutf8 "$1" 2>&1
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null
    mandoc -T lint "$1" 2>&1; } || true
}
warnings=$(page_warnings docs/splarn.1)
[ -z "$warnings" ] || fail "docs/splarn.1: $warnings"

# cmake --install, for those who do not build Debian packages.
cmake --install build --prefix "$work/prefix" >/dev/null
test -x "$work/prefix/bin/splarn"
test -s "$work/prefix/share/man/man1/splarn.1"

# The Debian package.  Outside CI a machine without the Debian tools, or a
# source tree that is not a git checkout, skips it; under CI it must be
# built.
skip() {
  [ "${CI:-}" = true ] && fail "$*"
  echo "ci-package: $*; the Debian package is not built"
  exit 0
}
for t in dpkg-buildpackage dh lintian hardening-check git; do
  command -v "$t" >/dev/null || skip "$t is missing"
done
# safe.directory: the checkout may belong to another user than the one
# running CI.
git_repo=(git -c safe.directory="$repo" -C "$repo")
"${git_repo[@]}" rev-parse --verify -q HEAD >/dev/null || skip "$repo is not a git checkout"
if [ -n "$("${git_repo[@]}" status --porcelain --untracked-files=no)" ]; then
  echo "ci-package: uncommitted changes are not in the package built from the committed tree"
fi
# The committed tree, as a fresh clone has it.
mkdir "$work/splarn"
"${git_repo[@]}" archive --format=tar HEAD | tar -x -C "$work/splarn" || fail "git archive failed"
jobs=$(nproc 2>/dev/null || echo 2)
if ! (cd "$work/splarn" && DEB_BUILD_OPTIONS="parallel=$jobs" \
      dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1); then
  tail -n 60 "$work/build.log" >&2
  fail "dpkg-buildpackage failed"
fi
deb="$work/splarn_1.0-1_amd64.deb"
test -s "$deb" || fail "no splarn_1.0-1_amd64.deb: $(ls "$work")"
# The build ran the unit tests (and only those: the terminal tests are not
# registered in a package build).
grep -q '^100% tests passed' "$work/build.log" || fail "dh_auto_test did not run the unit tests"
if grep -qE 'Test +#[0-9]+: e2e\.' "$work/build.log"; then fail "the package build ran terminal tests"; fi

# lintian: no error and no warning (the overrides carry their reasons).
lintian --fail-on error,warning "$work/splarn_1.0-1_amd64.changes" ||
  fail "lintian found errors or warnings"

# The control fields.
info=$(dpkg-deb --info "$deb")
for field in 'Package: splarn' 'Version: 1.0-1' 'Architecture: amd64' 'Section: text' \
             'Priority: optional' 'Maintainer: SPLARN maintainers <'; do
  grep -qF " $field" <<<"$info" || fail "dpkg-deb --info lacks '$field'"
done
# The dependencies are the ones the linked libraries call for.
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libc6 libstdc++6 libtinfo6; do
  grep -q "$lib " <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# The extended description is there.
[ "$(dpkg-deb --field "$deb" Description | wc -l)" -gt 3 ] || fail "no extended description"

# Exactly these files, and each one where policy puts it.
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
expected='./usr/bin/splarn
./usr/share/doc/splarn/README.md.gz
./usr/share/doc/splarn/changelog.Debian.gz
./usr/share/doc/splarn/copyright
./usr/share/lintian/overrides/splarn
./usr/share/man/man1/splarn.1.gz'
[ "$files" = "$expected" ] || fail "package contents differ:
$(diff <(echo "$expected") <(echo "$files") || true)"

# Installed into a throwaway root (dpkg's own database there, none of the
# libraries, hence --force-depends), as root or not.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root=(dpkg --root="$root" --force-not-root --log=/dev/null)
"${dpkg_root[@]}" --force-depends -i "$deb" >/dev/null 2>&1 || fail "dpkg -i failed"
bin="$root/usr/bin/splarn"
page="$root/usr/share/man/man1/splarn.1.gz"

# The binary carries every hardening that hardening-check knows, and each
# of its lines says yes, with one exception it cannot help: it recognises
# stack-clash protection only by the probe of a stack frame whose size is
# known at run time (alloca, arrays of variable length), which the program
# has none of, and says "unknown" then.  For that line the compiler's own
# record in the package's debug symbols must show the protection in every
# unit instead.
hardening=$(hardening-check "$bin" 2>&1) || fail "hardening-check failed:
$hardening"
for check in 'Position Independent Executable' 'Stack protected' 'Fortify Source functions' \
             'Read-only relocations' 'Immediate binding' 'Stack clash protection' 'Control flow integrity'; do
  grep -qE "^ $check: " <<<"$hardening" || fail "hardening-check has no line '$check':
$hardening"
done
not_yes=$(tail -n +2 <<<"$hardening" | grep -vE '^ [^:]+: yes' || true)
if [ "$not_yes" = ' Stack clash protection: unknown, no -fstack-clash-protection instructions found' ]; then
  dbgsym="$work/splarn-dbgsym_1.0-1_amd64.deb"
  test -s "$dbgsym" || fail "no debug symbols package to check stack-clash protection in"
  dpkg-deb -x "$dbgsym" "$work/dbgsym"
  producers=$(find "$work/dbgsym" -name '*.debug' -exec readelf --debug-dump=info {} + 2>/dev/null |
              grep -o 'GNU C++[^(]*' || true)
  [ -n "$producers" ] || fail "no compilation unit in the debug symbols"
  unprotected=$(grep -v -e '-fstack-clash-protection' <<<"$producers" || true)
  [ -z "$unprotected" ] || fail "units built without -fstack-clash-protection: $unprotected"
  missing_cf=$(grep -v -e '-fcf-protection=full' <<<"$producers" || true)
  [ -z "$missing_cf" ] || fail "units built without -fcf-protection=full: $missing_cf"
elif [ -n "$not_yes" ]; then
  fail "hardening-check: not every line says yes:
$hardening"
fi

# The installed program answers --version, and cuts a document with the
# names from standard input.
[ "$("$bin" --version)" = "splarn 1.0" ] || fail "the installed program's --version: $("$bin" --version)"
mkdir -p "$work/drive/splarn"
printf 'one\r\ntwo\r\nthree\r\n' >"$work/drive/splarn/DOC.TXT"
printf 'DOC.TXT\rP1.TXT\rP2.TXT\r' | SPLARN_DRIVE_C="$work/drive" "$bin" >/dev/null ||
  fail "the installed program's cut failed"
for p in P1.TXT P2.TXT; do
  head -n 2 "$work/drive/splarn/$p" | grep -q 'SPLARN 1.0 part file' || fail "no header in $p"
done
# Three lines are cut two and one.
tail -n 2 "$work/drive/splarn/P1.TXT" | cmp -s - <(printf 'one\r\ntwo\r\n') || fail "P1.TXT is not the first half"
tail -n 1 "$work/drive/splarn/P2.TXT" | cmp -s - <(printf 'three\r\n') || fail "P2.TXT is not the second half"

# The installed manual page renders at 80 columns (in UTF-8, counted in
# characters) with every section and with the report line whole on
# one line.
# (the warnings are page_warnings' to find, in a UTF-8 terminal)
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
zcat "$page" >"$work/installed.1"
warnings=$(page_warnings "$work/installed.1")
[ -z "$warnings" ] || fail "installed splarn.1: $warnings"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS MODES FILES ENVIRONMENT 'EXIT STATUS' \
               EXAMPLES 'SEE ALSO' BUGS; do
  grep -qx "$section" <<<"$rendered" || fail "the manual page has no $section section"
done
grep -qE '^ +File not found in line 175 of module SPLARN   at address 1F4A:067C$' <<<"$rendered" ||
  fail "the manual page's report line is not shown whole"
if python3 -c 'import sys; sys.exit(any(len(l) > 80 for l in sys.stdin.read().splitlines()))' <<<"$rendered"; then :; else
  fail "the manual page has lines wider than 80 columns"
fi

# Removed again: nothing of it is left.
"${dpkg_root[@]}" --purge splarn >/dev/null 2>&1 || fail "dpkg --purge failed"
[ ! -e "$root/usr" ] || fail "files left after the purge: $(find "$root/usr")"
echo "package: splarn_1.0-1_amd64.deb built, lintian clean, installed and removed"
