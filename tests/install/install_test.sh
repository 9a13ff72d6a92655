#!/usr/bin/env bash
# install_test.sh BUILD_DIR CHECK_PROGRAM [INSTALLED_PREFIX]
# Installs the build into a temporary prefix and checks what lands there: the programs, their
# data, the icon and the desktop entry. Then the installed quorvel starts on three prefixes: one
# an unprivileged user cannot write, one writable by whoever runs this test (root's
# /usr/local), and an unprivileged user's own --prefix ~/.local. Each first start must seed the
# user's own folders ($XDG_DATA_HOME/quorvel for dm.txt and moban.jpg, $XDG_CONFIG_HOME/quorvel
# for quorvel.ini and a set.ini naming the installed sample quotes) and write nothing into bin/,
# however writable; CHECK_PROGRAM (installed_copy_check) then checks each
# from the inside. Exit 77: no way to become such a user.
# With INSTALLED_PREFIX (the usr/ of a Debian package's tree, dpkg-deb -x), that tree is checked
# instead of a fresh install, as the read-only prefix that an installed package is to its users.
set -euo pipefail

build=$1
check=$2
installed=${3:-}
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
if [ -n "$installed" ]; then
  prefix=$installed
else
  cmake --install "$build" --prefix "$prefix" > "$work/install.log" || {
    cat "$work/install.log" >&2
    fail "cmake --install failed"
  }
fi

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
desktop=$prefix/share/applications/org.quorvel.quorvel.desktop
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
grep -qx 'Exec=quorvel %f' "$desktop" && grep -qx 'Icon=quorvel' "$desktop" ||
  fail "the desktop entry does not start quorvel with its icon"

# The users: root switches to nobody; anyone else is already bound by the permission bits.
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
cp "$check" "$work/installed_copy_check"
chmod 755 "$work" "$work/installed_copy_check"
if [ ${#as_user[@]} -gt 0 ] && ! "${as_user[@]}" test -x "$work/installed_copy_check"; then
  echo "install_test: nobody cannot reach $work: a folder above it is private" >&2
  exit 77
fi

# A home of its own for each start, owned by the user who starts there (OWNER: "user" for the
# unprivileged one, "self" for whoever runs this test).
make_home() {
  local home=$1 owner=$2
  mkdir -p "$home/runtime"
  chmod 700 "$home/runtime"
  [ "$owner" = self ] || [ ${#as_user[@]} -eq 0 ] || chown -R nobody "$home"
}

# Every entry below a folder with its size and modification time.
listing() {
  (cd "$1" && find . -printf '%p %y %s %T@\n' | sort)
}

# xdg_homes HOME DATA_HOME|-: sets env_xdg (env's arguments), user_dir and config_dir: with "-"
# both variables unset (~/.local/share/quorvel and ~/.config/quorvel), else XDG_DATA_HOME is
# DATA_HOME and XDG_CONFIG_HOME DATA_HOME-config.
xdg_homes() {
  local home=$1 data_home=$2
  env_xdg=(-u XDG_DATA_HOME -u XDG_CONFIG_HOME)
  user_dir=$home/.local/share/quorvel
  config_dir=$home/.config/quorvel
  if [ "$data_home" != - ]; then
    env_xdg=(XDG_DATA_HOME="$data_home" XDG_CONFIG_HOME="$data_home-config")
    user_dir=$data_home/quorvel
    config_dir=$data_home-config/quorvel
  fi
}

# start_installed PREFIX HOME DATA_HOME|- RUNNER...: the installed program's first start, by
# RUNNER, with HOME and the XDG homes of xdg_homes; it must fill the per-user data folder with
# copies of the installed dm.txt and moban.jpg, the settings folder with the installed
# quorvel.ini and a set.ini naming the installed sample quotes (set.ini last), and write nothing
# into bin/ nor a set.ini into share/quorvel.
start_installed() {
  local prefix=$1 home=$2 data_home=$3
  shift 3
  xdg_homes "$home" "$data_home"
  local bin_before
  bin_before=$(listing "$prefix/bin")
  "$@" env "${env_xdg[@]}" HOME="$home" XDG_RUNTIME_DIR="$home/runtime" \
    XDG_CACHE_HOME="$home/cache" QT_QPA_PLATFORM=offscreen \
    timeout 50 "$prefix/bin/quorvel" > "$work/quorvel.log" 2>&1 &
  app_pid=$!
  local seeded=
  for _ in $(seq 200); do
    if [ -s "$user_dir/dm.txt" ] && [ -s "$user_dir/moban.jpg" ] &&
       [ -s "$config_dir/quorvel.ini" ] && [ -s "$config_dir/set.ini" ]; then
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
    fail "the installed quorvel in $prefix did not seed $user_dir and $config_dir"
  fi
  for file in "$user_dir/dm.txt" "$user_dir/moban.jpg" "$config_dir/quorvel.ini"; do
    cmp -s "$prefix/share/quorvel/${file##*/}" "$file" || fail "$file differs from the installed one"
  done
  [ "$(cat "$config_dir/set.ini")" = "$prefix/share/quorvel/sample-quotes/"$'\r' ] ||
    fail "$config_dir/set.ini does not name the sample quotes: $(cat -A "$config_dir/set.ini")"
  for file in "$user_dir/set.ini" "$user_dir/quorvel.ini" "$config_dir/dm.txt"; do
    [ "$file" = "$prefix/share/quorvel/quorvel.ini" ] || [ ! -e "$file" ] ||
      fail "$file: a file in the other folder"
  done
  [ "$(listing "$prefix/bin")" = "$bin_before" ] || fail "the start wrote into $prefix/bin"
}

# check_installed PREFIX LAYOUT HOME DATA_HOME|- RUNNER...: installed_copy_check on a fresh
# user (see there for LAYOUT), and again nothing written into bin/.
check_installed() {
  local prefix=$1 layout=$2 home=$3 data_home=$4
  shift 4
  xdg_homes "$home" "$data_home"
  local bin_before
  bin_before=$(listing "$prefix/bin")
  "$@" env "${env_xdg[@]}" HOME="$home" XDG_RUNTIME_DIR="$home/runtime" \
    XDG_CACHE_HOME="$home/cache" QT_QPA_PLATFORM=offscreen \
    QUORVEL_INSTALL_PREFIX="$prefix" QUORVEL_INSTALL_LAYOUT="$layout" \
    "$work/installed_copy_check" || fail "installed_copy_check failed on the $layout prefix $prefix"
  [ "$(listing "$prefix/bin")" = "$bin_before" ] || fail "the check wrote into $prefix/bin"
}

# 1. A prefix the user cannot write (/usr as installed by root, for a user).
home=$work/home
make_home "$home" user
chmod -R a+rX,a-w "$prefix"
start_installed "$prefix" "$home" "$home/run-data" "${as_user[@]}"
check_installed "$prefix" read-only "$home" "$home/check-data" "${as_user[@]}"
if [ -n "$installed" ]; then
  echo "install_test: ok ($installed)"
  exit 0
fi

# 2. A prefix the one who starts it can write: /usr/local run as root (or a user's own).
writable=$work/writable
cmake --install "$build" --prefix "$writable" > "$work/install.log" || fail "cmake --install failed"
make_home "$work/home-writable-run" self
make_home "$work/home-writable-check" self
start_installed "$writable" "$work/home-writable-run" - env
check_installed "$writable" writable "$work/home-writable-check" - env

# 3. --prefix ~/.local of a user with a home of their own, as that user: the installed data
# folder is the user's per-user directory itself. Each start has its own home and install.
for step in run check; do
  user_home=$work/home-local-$step
  mkdir -p "$user_home"
  cmake --install "$build" --prefix "$user_home/.local" > "$work/install.log" ||
    fail "cmake --install failed"
  make_home "$user_home" user
done
start_installed "$work/home-local-run/.local" "$work/home-local-run" - "${as_user[@]}"
check_installed "$work/home-local-check/.local" home "$work/home-local-check" - "${as_user[@]}"
echo "install_test: ok"
