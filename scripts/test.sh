#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test,
# then runs the tests of the threaded web layer and two whole clients at once again under
# ThreadSanitizer, then builds every fuzz target and runs each for a few seconds on its seed
# corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --preset asan -j "$jobs"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target test_engine test_net test_serve test_e2e
export TSAN_OPTIONS=halt_on_error=1
ctest --preset tsan -j "$jobs" -R 'Web|BundleCache|Tcp|ByteStream|Net|Http|DevResourceServer|DemoGameServer|TwoClients'
# The optimised build the runner uses warns differently: it must build too.
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target veldor
# The fuzz targets build (clang) and each survives a short run; ./scripts/fuzz.sh alone
# runs them longer.
./scripts/fuzz.sh 3
