#!/usr/bin/env bash
# The manifest tool: builds a manifest step by step, refuses bad input with a non-zero
# exit, and never touches the file when it refuses.
set -euo pipefail
veldor=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
m=$dir/startup_manifest

"$veldor" manifest "$m" create
"$veldor" manifest "$m" add-maintenance 101 1767225600
"$veldor" manifest "$m" add-upgrade Android 102 http://dl.example/app.apk
"$veldor" manifest "$m" add-resource Android 101 3
"$veldor" manifest "$m" add-define all 0 "debug=1"
"$veldor" manifest "$m" remove-maintenance 101
out=$("$veldor" manifest "$m" show)
grep -q '"Android\$101": 3' <<<"$out"
grep -q '"minVer": 102' <<<"$out"
grep -q '"all\$0": "debug=1"' <<<"$out"
! grep -q '"101"' <<<"$out"

before=$(cat "$m")
for bad in "add-resource Android x 3" "add-maintenance 101 -5" "add-upgrade Android" "frobnicate" "create"; do
  if "$veldor" manifest "$m" $bad 2>/dev/null; then
    echo "accepted: $bad" >&2
    exit 1
  fi
done
[ "$(cat "$m")" = "$before" ]
echo '[]' >"$dir/bad"
! "$veldor" manifest "$dir/bad" show 2>/dev/null
! "$veldor" manifest "$dir/missing" show 2>/dev/null
echo "manifest tool: ok"
