#!/usr/bin/env bash
# package_test.sh BUILD_DIR SOURCE_DIR CHECK_PROGRAM
# Makes the Debian package from BUILD_DIR with CPack (what `cmake --build BUILD_DIR --target
# package` does), then checks it: lintian without errors or warnings beyond the overrides the
# package carries, the control fields, and the files of its own tree (dpkg-deb -x): stripped
# programs, compressed manual pages that man reads without warnings, the copyright file and the
# changelog, AppStream metadata and a desktop entry that their validators pass. Last, the tree
# is run as an installed copy by tests/install/install_test.sh (CHECK_PROGRAM: its
# installed_copy_check).
set -euo pipefail

build=$1
source=$2
check=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package_test: $*" >&2
  exit 1
}

for tool in cpack dpkg-deb lintian appstreamcli desktop-file-validate man file; do
  command -v "$tool" > /dev/null || fail "$tool is missing (scripts/setup installs it)"
done

cpack --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb=$work/out/quorvel_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/out")"

# lintian, as the user it would run as (it refuses nothing as root, but says so on stderr).
lintian --fail-on error,warning --no-tag-display-limit "$deb" > "$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log" >&2
  fail "lintian reports errors or warnings"
}

control=$(dpkg-deb -f "$deb")
for field in Package Version Architecture Maintainer Depends Description Section; do
  grep -q "^$field: ." <<<"$control" || fail "control field $field missing"
done
grep -q '^Depends:.*libqt6widgets6' <<<"$control" || fail "Depends lacks the Qt libraries: $control"
grep -q '^Depends:.*libmicrohttpd' <<<"$control" || fail "Depends lacks libmicrohttpd: $control"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "no extended description"

tree=$work/tree
dpkg-deb -x "$deb" "$tree"
for program in quorvel quorvel-export quorvel-server; do
  file "$tree/usr/bin/$program" | grep -q 'stripped' || fail "$program: $(file "$tree/usr/bin/$program")"
  ! file "$tree/usr/bin/$program" | grep -q 'not stripped' || fail "$program is not stripped"
  page=$tree/usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || fail "no manual page for $program"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l -Tutf8 "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || fail "man warns on $program.1: $warnings"
  [ -f "$tree/usr/share/bash-completion/completions/$program" ] || fail "no completion for $program"
done
obv=$(find "$tree/usr/lib" -name libquorvel-obv.so)
[ -n "$obv" ] || fail "no libquorvel-obv.so"
doc=$tree/usr/share/doc/quorvel
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
  fail "the copyright file is not machine-readable"
grep -q '^License: Expat' "$doc/copyright" || fail "the copyright file names no licence"
zcat "$doc/changelog.gz" | head -n 1 | grep -q "^quorvel ($version)" ||
  fail "the changelog's first entry is not version $version"
appstreamcli validate --no-net --pedantic \
  "$tree/usr/share/metainfo/org.quorvel.quorvel.metainfo.xml" > "$work/appstream.log" 2>&1 || {
  cat "$work/appstream.log" >&2
  fail "appstreamcli rejects the metainfo"
}
desktop=$tree/usr/share/applications/org.quorvel.quorvel.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
grep -qx 'Exec=quorvel --scan-window' "$desktop" || fail "no 市场扫描 action in the desktop entry"
grep -q 'MIT License' "$source/LICENSE" ||
  fail "no MIT LICENSE in the source"
# The package's own programs and data as an installed copy, started by a user who cannot write
# them; that user must reach the tree.
chmod 755 "$work"
status=0
"$source/tests/install/install_test.sh" "$build" "$check" "$tree/usr" || status=$?
[ "$status" -ne 77 ] || exit 77  # no unprivileged user to run it as: said above
[ "$status" -eq 0 ] || fail "the package's tree does not work as an installed copy"
echo "package_test: ok ($(basename "$deb"), $(stat -c %s "$deb") bytes)"
