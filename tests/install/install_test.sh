#!/usr/bin/env bash
# install_test.sh BUILD_DIR CHECK_PROGRAM
# Installs the build into a temporary prefix and checks what lands there: the programs, their
# data, the icon and the desktop entry. Then an unprivileged user, who cannot write the prefix,
# starts the installed quorvel, which must seed the user's own program directory with a set.ini
# naming the installed sample quotes, and runs CHECK_PROGRAM (installed_copy_check) against the
# prefix. Exit 77: no way to become such a user.
set -euo pipefail

build=$1
check=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-install.XXXXXX")
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "install_test: $*" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}

for file in bin/quorvel bin/quorvel-server bin/quorvel-export; do
  [ -f "$prefix/$file" ] && [ -x "$prefix/$file" ] || fail "$file missing or not executable"
done
# The energy K-line window's library, which quorvel loads on first use and does not link.
obv_library=$(find "$prefix" -name libquorvel-obv.so -path '*/quorvel/*' | head -n 1)
[ -n "$obv_library" ] || fail "the energy K-line window's library libquorvel-obv.so is not installed"
# ldd's output is read whole first: under pipefail, a grep -q that stops at its first match can
# leave ldd writing into a closed pipe, which fails the pipeline.
program_links=$(ldd "$prefix/bin/quorvel")
library_links=$(ldd "$obv_library")
! grep -q WebEngine <<<"$program_links" || fail "bin/quorvel links the web engine"
grep -q libQt6WebEngineWidgets <<<"$library_links" || fail "$obv_library does not link the web view"
for file in dm.txt moban.jpg quorvel.ini sample-quotes/999999.txt; do
  [ -s "$prefix/share/quorvel/$file" ] || fail "share/quorvel/$file missing or empty"
done
[ ! -e "$prefix/share/quorvel/sample-quotes/dm.txt" ] || fail "dm.txt among the sample quotes"
for size in 16 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/quorvel.png
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "$icon is not a PNG"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/quorvel.svg" || fail "no scalable icon"
desktop=$prefix/share/applications/quorvel.desktop
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
grep -qx 'Exec=quorvel %f' "$desktop" && grep -qx 'Icon=quorvel' "$desktop" ||
  fail "the desktop entry does not start quorvel with its icon"

# The user: root switches to nobody; anyone else is already bound by the permission bits,
# and the prefix is made read-only for them.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv > /dev/null && id nobody > /dev/null 2>&1 || {
    echo "install_test: no setpriv or no user nobody" >&2
    exit 77
  }
  group=$(id -gn nobody)
  as_user=(setpriv --reuid=nobody --regid="$group" --clear-groups --)
  "${as_user[@]}" true 2> /dev/null || {
    echo "install_test: cannot switch to nobody" >&2
    exit 77
  }
fi
home=$work/home
mkdir -p "$home/runtime"
cp "$check" "$work/installed_copy_check"
chmod 755 "$work" "$work/installed_copy_check"
chmod -R a+rX,a-w "$prefix"
chmod 700 "$home/runtime"
[ ${#as_user[@]} -eq 0 ] || chown -R nobody "$home"
user_env=(env HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config"
          XDG_CACHE_HOME="$home/cache" QT_QPA_PLATFORM=offscreen QUORVEL_INSTALL_PREFIX="$prefix")

# The installed program itself: its first start fills the user's directory (set.ini last).
run_data=$home/run-data
"${as_user[@]}" "${user_env[@]}" XDG_DATA_HOME="$run_data" \
  timeout 50 "$prefix/bin/quorvel" > "$work/quorvel.log" 2>&1 &
app_pid=$!
seeded=
for _ in $(seq 200); do
  if [ -s "$run_data/quorvel/dm.txt" ] && [ -s "$run_data/quorvel/moban.jpg" ] &&
     [ -s "$run_data/quorvel/quorvel.ini" ] && [ -s "$run_data/quorvel/set.ini" ]; then
    seeded=yes
    break
  fi
  kill -0 "$app_pid" 2> /dev/null || break
  sleep 0.1
done
kill "$app_pid" 2> /dev/null || true
wait "$app_pid" 2> /dev/null || true
app_pid=
if [ -z "$seeded" ]; then
  cat "$work/quorvel.log" >&2
  fail "the installed quorvel did not seed $run_data/quorvel"
fi
for file in dm.txt moban.jpg quorvel.ini; do
  cmp -s "$prefix/share/quorvel/$file" "$run_data/quorvel/$file" ||
    fail "$run_data/quorvel/$file differs from the installed one"
done
[ "$(cat "$run_data/quorvel/set.ini")" = "$prefix/share/quorvel/sample-quotes/"$'\r' ] ||
  fail "$run_data/quorvel/set.ini does not name the sample quotes: $(cat -A "$run_data/quorvel/set.ini")"

# Saving from the installed copy, checked from the inside on a fresh data home.
"${as_user[@]}" "${user_env[@]}" XDG_DATA_HOME="$home/check-data" \
  "$work/installed_copy_check" || fail "installed_copy_check failed"
echo "install_test: ok"
