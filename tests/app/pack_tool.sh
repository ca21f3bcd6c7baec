#!/usr/bin/env bash
# The release packer from the command line: packs the example, patches it, and refuses
# bad input with exit code 2 without touching the output.
set -euo pipefail
veldor=$1
example=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

out=$("$veldor" pack "$example" "$dir/v1")
grep -q "packed $dir/v1" <<<"$out"
grep -q "assets/script/root.unity3d (built-in)" <<<"$out"
[ -f "$dir/v1/server/veldor2020/1/Android/res_version" ]
[ "$(wc -l <"$dir/v1/server/veldor2020/1/Android/res_version")" -eq 4 ]

cp -r "$example" "$dir/content"
sed -i 's/"resourceVersion": 1/"resourceVersion": 2/' "$dir/content/release.json"
echo "-- patched" >>"$dir/content/scripts/Main.lua"
out=$("$veldor" pack --quiet --base "$dir/v1" "$dir/content" "$dir/v2")
grep -Eq "changed +[0-9a-f]{32} +[0-9]+ assets/script/root.unity3d" <<<"$out"
grep -Eq "same +[0-9a-f]{32} +[0-9]+ assets/script/game.unity3d" <<<"$out"
[ -d "$dir/v2/server/veldor2020/1" ] && [ -d "$dir/v2/server/veldor2020/2" ]

before=$(find "$dir/v2" -type f -exec md5sum {} + | sort)
echo '{' >"$dir/content/release.json"
set +e
"$veldor" pack "$dir/content" "$dir/v2" 2>"$dir/err"
code=$?
set -e
[ "$code" -eq 2 ]
grep -q "not a JSON object" "$dir/err"
[ "$(find "$dir/v2" -type f -exec md5sum {} + | sort)" = "$before" ]
if "$veldor" pack "$dir/missing" "$dir/v3" 2>/dev/null; then exit 1; fi
[ ! -e "$dir/v3" ]
echo ok
