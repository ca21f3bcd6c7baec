#!/usr/bin/env bash
# The demo game end to end: packs demo/, serves it with the demo game server, and runs the
# client until the game quits by itself through the network part.
set -euo pipefail
veldor=$1
demo=$2
dir=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "demo_run: $1" >&2
    cat "$dir/run" >&2 2>/dev/null || true
    exit 1
}

"$veldor" pack --quiet "$demo" "$dir/release" >/dev/null

"$veldor" serve "$dir/release" --game-port 0 >"$dir/out" 2>"$dir/err" &
pid=$!
for _ in $(seq 1 100); do
    grep -q '^game server ' "$dir/out" && break
    sleep 0.1
done
port=$(sed -n 's/^resource host 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$dir/out")
[ -n "$port" ] || fail "the servers did not start"

code=0
"$veldor" run --resource-host "127.0.0.1:$port" --persistent "$dir/persistent" \
    --builtin "$dir/release/builtin" --native "$demo/native.json" --answer ok --seconds 60 >"$dir/run" 2>&1 || code=$?
[ "$code" -eq 0 ] || fail "the run ended with $code, not through Quit()"
for line in "loading finished" "window shown" "bag at item 5001 of 10000" "page 2 of 3" \
    "setting 2.2 chosen" "item 5025 dropped on the slot" "connect pressed" "echo ok" \
    "news 3 of 3" "logged out" "disconnected" "pad: painted" "world: touched Companion in the scene" \
    "logged in through the SDK as 10001" "bought gem_pack_60 (order demo-1)" \
    "second payment cancelled (order demo-2)" \
    "shared the screenshot with its QR code (request 1, platform 2)" \
    "location 31.2304, 121.4737 (within 12 m)" \
    "labels in zh: 控件演示" "tutorial hole pressed" "button pressed at scale 0.85" \
    "shrinking button clicked: BtnShrink" "map zoomed to 1.60" "reward landed at 480,250" \
    "quitting"; do
    grep -q "demo: $line" "$dir/run" || fail "no \"demo: $line\""
done
if grep -q "demo: failed" "$dir/run"; then fail "a step failed"; fi

kill -TERM "$pid"
code=0
wait "$pid" || code=$?
pid=
[ "$code" -eq 0 ] || fail "the server ended with $code"
grep -qx "game server: 1 connections, 1 logins, 1 echoes, 3 pushes, 1 logouts, 0 unknown, 0 malformed" \
    "$dir/out" || fail "the game server saw another exchange: $(grep '^game server:' "$dir/out")"
echo ok
