#!/usr/bin/env bash
# The companion server beside nginx under the same load (bench/server_load_bench): nginx
# (Debian nginx-light, installed here when missing; only this benchmark needs it) serves a copy
# of the dm.txt fixture on a free loopback port with as many workers as the companion server has
# threads, and server_load_bench loads quorvel-server, the floor and nginx in one run:
#
#   bench/server_beside_nginx.sh [BUILD_DIR] [BENCHMARK OPTIONS...]
#
# e.g. bench/server_beside_nginx.sh build --benchmark_filter='Connection'
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
bench=$build/bench/server_load_bench
[ -x "$bench" ] || { echo "server_beside_nginx: $bench is not built" >&2; exit 2; }
if ! command -v nginx >/dev/null && [ ! -x /usr/sbin/nginx ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends nginx-light >&2
fi
nginx=$(command -v nginx || echo /usr/sbin/nginx)

dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-nginx-XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir/root" "$dir/logs"
cp "$root/tests/data/server_dm_gb18030_crlf.txt" "$dir/root/dm.txt"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# Eight workers (the companion server's default threads), an access log to a file as the
# companion server keeps one, kept connections for up to 1000 requests each.
cat > "$dir/nginx.conf" <<CONF
worker_processes 8;
daemon off;
pid $dir/nginx.pid;
error_log $dir/logs/error.log;
events { worker_connections 4096; }
http {
  access_log $dir/logs/access.log;
  keepalive_requests 100000;
  server {
    listen 127.0.0.1:$port;
    root $dir/root;
    location / { }
  }
}
CONF
"$nginx" -p "$dir" -c "$dir/nginx.conf" &
pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done
"$bench" --server-port "$port" --server-pid "$pid" "$@"
