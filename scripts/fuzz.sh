#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time.
#   ./scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default 60 s, every target)
# Findings are written to build/fuzz/findings/<target>/; the corpus grows in
# build/fuzz/corpus/<target>/ and is seeded from fuzz/seeds/<target>/ when that exists.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
seconds=${1:-60}
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi
status=0
for target in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$target
  findings=build/fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  seeds=()
  [ -d "fuzz/seeds/$target" ] && seeds=("fuzz/seeds/$target")
  echo "== $target (${seconds}s)"
  if ! "build/fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=0 \
      -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" 2>"$findings/log.txt"; then
    echo "   FAILED: see $findings/log.txt" >&2
    status=1
  else
    echo "   ok: $(find "$corpus" -type f | wc -l) inputs in the corpus"
  fi
done
exit $status
