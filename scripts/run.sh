#!/usr/bin/env bash
# Builds the host and runs it: scripts/run.sh [veldor arguments]; no arguments shows the help.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [ $# -eq 0 ]; then
  ./build/release/app/veldor --help
  exec ./build/release/app/veldor version
fi
exec ./build/release/app/veldor "$@"
