#!/usr/bin/env bash
# veldor bots end to end: many clients against veldor serve with the demo run to their end,
# the report's counts match what the game server saw, and a supervisor killed with SIGKILL
# leaves no worker behind.
set -euo pipefail
. "$(dirname "$0")/../../scripts/lib/serve.sh"
veldor=$1
demo=$2
count=${3:-200}
dir=$(mktemp -d)
pid=
bots=
cleanup() {
    for p in $pid $bots; do
        if kill -0 "$p" 2>/dev/null; then kill -KILL "$p"; fi
    done
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "bots_run: $1" >&2
    tail -n 30 "$dir/bots" >&2 2>/dev/null || true
    exit 1
}

"$veldor" pack --quiet "$demo" "$dir/release" >/dev/null
serve_release "$veldor" "$dir/release" "$dir/out" || fail "the servers did not start"
pid=$serve_pid
host=$resource_host

# A bad script is refused before anything starts.
code=0
"$veldor" bots --count 1 --resource-host "$host" --game-script "$dir/none.lua" \
    >/dev/null 2>&1 || code=$?
[ "$code" -eq 2 ] || fail "a missing bot script gave $code, not 2"

code=0
"$veldor" bots --count "$count" --resource-host "$host" --builtin "$dir/release/builtin" \
    --ramp 8 --duration 60 --clients-per-worker 50 --persistent-root "$dir/clients" \
    --report "$dir/report.json" --progress 2 >"$dir/bots" 2>&1 || code=$?
[ "$code" -eq 0 ] || fail "veldor bots ended with $code"
grep -q '^bots: [0-9]* s: waiting' "$dir/bots" || fail "no progress line"

# A worker that dies under its client is reported with the client's id and the worker's last
# log lines; the client of the other worker goes on to its end.
code=0
"$veldor" bots --count 2 --resource-host "$host" --builtin "$dir/release/builtin" \
    --clients-per-worker 1 --game-script "$(dirname "$0")/../data/bots/exit_bot.lua" \
    --persistent-root "$dir/crash" --report "$dir/crash.json" >"$dir/bots" 2>&1 || code=$?
[ "$code" -eq 1 ] || fail "a run with a crashed worker ended with $code, not 1"
python3 - "$dir/crash.json" <<'PY' || fail "the crashed worker's client is not reported"
import json, sys
each = json.load(open(sys.argv[1]))["each"]
assert [c["outcome"] for c in each] == ["crashed", "ok"], each
assert each[0]["lastLines"][-1].startswith("worker 0 ended with "), each[0]["lastLines"]
PY

# Two shards of four clients, as two machines would run them, merged into one report.
for k in 1 2; do
    "$veldor" bots --count 4 --shard "$k/2" --resource-host "$host" \
        --builtin "$dir/release/builtin" --persistent-root "$dir/shard$k" \
        --report "$dir/shard$k.json" >"$dir/bots" 2>&1 || fail "shard $k/2 did not end well"
done
"$veldor" bots merge "$dir/shard1.json" "$dir/shard2.json" --report "$dir/merged.json" \
    || fail "the shards' reports did not merge"
code=0
"$veldor" bots merge "$dir/shard1.json" "$dir/shard1.json" >/dev/null 2>&1 || code=$?
[ "$code" -eq 2 ] || fail "a report merged with itself gave $code, not 2"
python3 - "$dir" <<'PY' || fail "the shards' reports are not the slices"
import json, sys
d = sys.argv[1]
ids = lambda r: [c["id"] for c in r["each"]]
one, two, merged = (json.load(open(f"{d}/{n}.json")) for n in ("shard1", "shard2", "merged"))
assert ids(one) == [0, 1] and ids(two) == [2, 3], (ids(one), ids(two))
assert merged["outcomes"] == {"ok": 4} and ids(merged) == [0, 1, 2, 3], merged["outcomes"]
assert merged["counters"]["logins"] == 4 and len(merged["workers"]) == 2
assert [s["shard"] for s in merged["supervisor"]["merged"]] == ["1/2", "2/2"]
PY

kill -TERM "$pid"
wait "$pid" || fail "the server did not stop cleanly"
pid=
seen=$(grep '^game server:' "$dir/out") || fail "the server printed no counts"

# With the server gone, every client stops with the start-up code of an unreachable
# manifest, and the run ends instead of waiting.
code=0
"$veldor" bots --count 3 --resource-host "$host" --builtin "$dir/release/builtin" \
    --persistent-root "$dir/down" --report "$dir/down.json" >"$dir/bots" 2>&1 || code=$?
[ "$code" -eq 1 ] || fail "a run against no server ended with $code, not 1"
python3 - "$dir/down.json" <<'PY' || fail "the run against no server is not reported by code"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["outcomes"] == {"startup_error": 3} and r["errorCodes"] == {"91": 3}, r["outcomes"]
assert all(c["lastLines"] for c in r["each"])
PY

python3 - "$dir/report.json" "$count" "$seen" "$dir/merged.json" <<'PY' || fail "the reports do not match the server"
import json, re, sys
report = json.load(open(sys.argv[1]))
shards = json.load(open(sys.argv[4]))["counters"]
count = int(sys.argv[2])
seen = dict((k, int(v)) for v, k in re.findall(r"(\d+) (\w+)", sys.argv[3]))
errors = []
def expect(what, got, want):
    if got != want:
        errors.append(f"{what}: {got}, not {want}")
expect("clients", report["clients"], count)
expect("outcomes", report["outcomes"], {"ok": count})
counters = report["counters"]
for counter, server in [("connections", "connections"), ("logins", "logins"),
                        ("echoes", "echoes"), ("news", "pushes"), ("logouts", "logouts")]:
    expect(counter, counters.get(counter, 0) + shards.get(counter, 0), seen[server])
expect("server logins", seen["logins"], count + 4)
expect("server malformed", seen["malformed"], 0)
for stage in ["manifest", "bundle_loading", "script_start"]:
    s = report["stages"].get(stage, {})
    expect(f"{stage} count", s.get("count"), count)
    if not (0 <= s.get("p50", -1) <= s.get("p95", -1) <= s.get("p99", -1)):
        errors.append(f"{stage} percentiles out of order: {s}")
expect("login timings", report["timings"].get("login", {}).get("count"), count)
expect("workers", len(report["workers"]), (count + 49) // 50)
if any(w["peakRssKb"] <= 0 for w in report["workers"]):
    errors.append("a worker without its peak memory")
if not report["frames"]["total"] > report["frames"]["late"] >= 0:
    errors.append(f"frames: {report['frames']}")
if report["supervisor"]["cpuSeconds"] <= 0:
    errors.append("no supervisor CPU time")
if errors:
    print("\n".join(errors), file=sys.stderr)
    sys.exit(1)
PY

# A supervisor stopped by a signal or killed outright: its workers end within seconds.
# A long ramp keeps the later clients waiting to start until then.
start_supervisor() {
    "$veldor" bots --count 4 --resource-host "$host" --builtin "$dir/release/builtin" \
        --ramp 600 --clients-per-worker 2 --persistent-root "$dir/orphans" \
        --report "$dir/stopped.json" >"$dir/bots" 2>&1 &
    bots=$!
    workers=
    for _ in $(seq 1 100); do
        workers=$(pgrep -P "$bots" || true)
        [ "$(echo "$workers" | wc -w)" -eq 2 ] && break
        sleep 0.1
    done
    [ "$(echo "$workers" | wc -w)" -eq 2 ] || fail "the supervisor did not start two workers"
}
workers_end() {
    for _ in $(seq 1 100); do
        alive=0
        for w in $workers; do
            # A dead worker that nobody has reaped yet is a zombie: it counts as ended.
            if [ -r "/proc/$w/stat" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$w/stat"; then
                alive=1
            fi
        done
        [ "$alive" -eq 0 ] && return 0
        sleep 0.1
    done
    fail "workers outlived the supervisor: $workers"
}

start_supervisor
kill -INT "$bots"
code=0
wait "$bots" || code=$?
bots=
[ "$code" -eq 130 ] || fail "the supervisor stopped by SIGINT ended with $code, not 130"
workers_end
python3 - "$dir/stopped.json" <<'PY' || fail "the stopped run's report is wrong"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["supervisor"]["stoppedBy"] == "SIGINT", r["supervisor"]
assert r["clients"] == 4 and r["outcomes"].get("stopped", 0) >= 3, r["outcomes"]
PY

start_supervisor
kill -KILL "$bots"
wait "$bots" 2>/dev/null || true
bots=
workers_end
echo "bots_run: ok"
