#!/usr/bin/env bash
# The development servers from the command line: serves a packed release, tells where the
# game server is, stops cleanly on SIGTERM, and refuses a folder that is not a release.
set -euo pipefail
veldor=$1
example=$2
dir=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
    rm -rf "$dir"
}
trap cleanup EXIT

"$veldor" pack --quiet "$example" "$dir/release" >/dev/null

"$veldor" serve "$dir/release" --game-port 0 >"$dir/out" 2>"$dir/err" &
pid=$!
for _ in $(seq 1 100); do
    grep -q '^game server ' "$dir/out" && break
    sleep 0.1
done
grep -qx "serving $dir/release/server" "$dir/out"
port=$(sed -n 's/^resource host 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$dir/out")
game=$(sed -n 's/^game server 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$dir/out")
[ -n "$port" ] && [ -n "$game" ]

fetch() {
    python3 -c 'import sys, urllib.request
sys.stdout.buffer.write(urllib.request.urlopen(sys.argv[1], timeout=10).read())' "$1"
}
fetch "http://127.0.0.1:$port/veldor2020/startup_manifest?t=12345" >"$dir/manifest"
cmp "$dir/manifest" "$dir/release/server/veldor2020/startup_manifest"
[ "$(fetch "http://127.0.0.1:$port/dev/gameserver")" = "{\"host\":\"127.0.0.1\",\"port\":$game}" ]

kill -TERM "$pid"
code=0
wait "$pid" || code=$?
pid=
[ "$code" -eq 0 ]
grep -qx "stopping on SIGTERM" "$dir/out"
grep -Eq '^ +1 +[0-9]+  /veldor2020/startup_manifest$' "$dir/out"
grep -qx "stopped" "$dir/out"
grep -q "GET /veldor2020/startup_manifest 200 " "$dir/err"

# Without --game-port there is no game server, and nothing to tell about it.
"$veldor" serve "$dir/release" >"$dir/out2" 2>/dev/null &
pid=$!
for _ in $(seq 1 100); do
    grep -q '^game server ' "$dir/out2" && break
    sleep 0.1
done
grep -qx "game server off" "$dir/out2"
port=$(sed -n 's/^resource host 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$dir/out2")
if fetch "http://127.0.0.1:$port/dev/gameserver" 2>/dev/null; then exit 1; fi
kill -INT "$pid"
code=0
wait "$pid" || code=$?
pid=
[ "$code" -eq 0 ]
grep -qx "stopping on SIGINT" "$dir/out2"

set +e
"$veldor" serve "$dir/release/server" 2>"$dir/err3"
code=$?
set -e
[ "$code" -eq 2 ]
grep -q "has no server folder" "$dir/err3"
echo ok
