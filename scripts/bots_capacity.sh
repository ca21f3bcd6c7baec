#!/usr/bin/env bash
# How many bot clients this machine runs in real time: for each count, N demo bots against
# veldor serve on loopback, started 100 a second, are all in game together for a while; a
# count passes when every client ended ok and at most 5 % of all frames were late. Prints
# one line per count and the largest count that passed.
# Usage: scripts/bots_capacity.sh VELDOR [COUNT...]   (a release build gives the real figures)
set -euo pipefail
veldor=${1:?usage: bots_capacity.sh VELDOR [COUNT...]}
shift
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(250 500 1000 2000 3000 4000 5000 6000)
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/serve.sh"
dir=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -TERM "$pid"; wait "$pid" || true; fi
    rm -rf "$dir"
}
trap cleanup EXIT

# Each client holds a few descriptors (its sockets, its files); raise the soft limit.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

"$veldor" pack --quiet "$root/demo" "$dir/release" >/dev/null
if ! serve_release "$veldor" "$dir/release" "$dir/serve"; then
    echo "bots_capacity: the servers did not start" >&2
    exit 1
fi
pid=$serve_pid

best=0
# Private memory (not shared with other processes) of every worker, with the progress line
# of that moment, every 5 s while a run lasts: RSS cannot be split by thread, so a client's
# share is its worker's private memory over the worker's clients still running.
sample_workers() {
    while kill -0 "$1" 2>/dev/null; do
        kb=0
        for w in $(pgrep -P "$1" || true); do
            kb=$((kb + $(awk '/^Private_(Clean|Dirty)/ {s += $2} END {print s + 0}' \
                /proc/"$w"/smaps_rollup 2>/dev/null || echo 0)))
        done
        echo "$kb $(tail -n 1 "$2" 2>/dev/null)"
        sleep 5
    done
}

for n in "${counts[@]}"; do
    rm -rf "$dir/clients"
    code=0
    load=$(cut -d' ' -f1 /proc/loadavg)
    # Each client stays until well after the last one is in game: all N in game at once.
    ramp=$(( n / 100 + 5 ))
    "$veldor" bots --count "$n" --resource-host "$resource_host" \
        --builtin "$dir/release/builtin" --ramp "$ramp" --hold "$(( ramp + 40 ))" \
        --duration "$(( ramp + 160 ))" --clients-per-worker 100 --persistent-root "$dir/clients" \
        --report "$dir/report-$n.json" --progress 5 >"$dir/bots-$n" 2>&1 &
    bots=$!
    sample_workers "$bots" "$dir/bots-$n" >"$dir/memory-$n" &
    sampler=$!
    wait "$bots" || code=$?
    wait "$sampler" || true
    line=$(python3 - "$dir/report-$n.json" "$n" "$code" "$dir/memory-$n" "$load" <<'PY'
import json, os, re, sys
r = json.load(open(sys.argv[1]))
n, code = int(sys.argv[2]), int(sys.argv[3])
f = r["frames"]
per_client = max((w["peakRssKbPerClient"] for w in r["workers"]), default=0)
s = r["supervisor"]
ok = r["outcomes"].get("ok", 0)
# Per client: private KiB over the clients running, when the most were in game and when
# the most were running (start-ups included).
in_game, busiest = (0, 0.0), (0, 0.0)
for line in open(sys.argv[4]):
    m = re.match(r"(\d+) .*starting (\d+), updating (\d+), in game (\d+)", line)
    if m:
        kb, starting, updating, playing = map(int, m.groups())
        running = starting + updating + playing
        if running:
            busiest = max(busiest, (running, kb / running))
            in_game = max(in_game, (playing, kb / running))
passed = code == 0 and ok == n and f["lateShare"] <= 0.05
print(f"{'pass' if passed else 'fail'} {n} clients: ok {ok}, late frames {100 * f['lateShare']:.2f} %, "
      f"private memory per client {in_game[1] / 1024:.2f} MiB in game "
      f"({in_game[0]} in game), {busiest[1] / 1024:.2f} MiB with the most running ({busiest[0]}), "
      f"peak memory per client {per_client / 1024:.1f} MiB (worker peak / clients), "
      f"supervisor CPU {100 * s['cpuShare'] / os.cpu_count():.3f} % of the machine, "
      f"{s['wallSeconds']:.0f} s, load {sys.argv[5]} before"
      + ("" if passed else f"; outcomes {json.dumps(r['outcomes'])} codes {json.dumps(r.get('errorCodes', {}))}"))
PY
)
    echo "$line"
    case $line in pass*) best=$n ;; *) break ;; esac
done
echo "bots_capacity: $best clients in real time on $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GB"
