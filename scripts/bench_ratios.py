#!/usr/bin/env python3
"""Runs a Google Benchmark binary and prints every figure as a ratio to its baseline.

Benchmarks are named "<group>.<variant>[/<args>]". In each group one variant starts with
"base_": it is the baseline, measured in the same run. A ratio below 1 means faster than
the baseline. Usage: bench_ratios.py BINARY [--json] [--filter REGEX] [extra benchmark args]
"""
import json
import subprocess
import sys


def split_name(name):
    head, _, args = name.partition("/")
    group, _, variant = head.rpartition(".")
    return group, variant, args


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    binary, rest = argv[1], argv[2:]
    as_json = "--json" in rest
    rest = [a for a in rest if a != "--json"]
    extra = []
    i = 0
    while i < len(rest):
        if rest[i] == "--filter" and i + 1 < len(rest):
            extra.append("--benchmark_filter=" + rest[i + 1])
            i += 2
        else:
            extra.append(rest[i])
            i += 1
    out = subprocess.run([binary, "--benchmark_format=json"] + extra, check=True,
                         capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    baselines = {}
    for b in runs:
        group, variant, args = split_name(b["name"])
        if variant.startswith("base_"):
            baselines[(group, args)] = b
    rows = []
    for b in runs:
        group, variant, args = split_name(b["name"])
        if variant.startswith("base_"):
            continue
        base = baselines.get((group, args))
        if base is None:
            print(f"no baseline for {b['name']}", file=sys.stderr)
            return 1
        rows.append({
            "name": b["name"],
            "baseline": base["name"],
            "ratio": b["cpu_time"] / base["cpu_time"] if base["cpu_time"] else None,
            "cpu_time": b["cpu_time"],
            "baseline_cpu_time": base["cpu_time"],
            "time_unit": b["time_unit"],
        })
    if as_json:
        print(json.dumps({"ratios": rows}, indent=2))
    else:
        width = max((len(r["name"]) for r in rows), default=10)
        for r in rows:
            print(f"{r['name']:<{width}}  {r['ratio']:6.2f} x  {r['baseline']}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
