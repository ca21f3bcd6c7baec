#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (only them and what they link) and runs each one
# for a bounded time.
#   ./scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default 60 s, every target)
# Each target starts from its seed corpus, fuzz/corpus/<target>/ (kept in the repository,
# never written); what it finds grows build/fuzz/corpus/<target>/, and findings (with the
# run's log) go to build/fuzz/findings/<target>/. The test command runs this for a few
# seconds per target, so no target stops building or running unnoticed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
seconds=${1:-60}
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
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
  [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
  echo "== $target (${seconds}s)"
  if ! "build/fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=0 \
      -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" 2>"$findings/log.txt"; then
    echo "   FAILED: see $findings/log.txt" >&2
    tail -n 30 "$findings/log.txt" >&2
    status=1
  else
    echo "   ok: $(find "$corpus" -type f | wc -l) inputs in the corpus"
  fi
done
exit $status
