#!/usr/bin/env bash
# Builds the host and runs it: scripts/run.sh [veldor arguments]. Without arguments it runs
# the demo: the demo game packed, served on loopback and played by the client to its end.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target veldor
if [ $# -eq 0 ]; then
  exec ./build/release/app/veldor demo
fi
exec ./build/release/app/veldor "$@"
