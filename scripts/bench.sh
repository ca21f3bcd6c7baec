#!/usr/bin/env bash
# Runs every benchmark and prints each figure as a ratio against its baseline from the
# same run. scripts/bench.sh [--json] [--filter REGEX]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target veldor_bench
exec python3 scripts/bench_ratios.py ./build/bench/bench/veldor_bench "$@"
