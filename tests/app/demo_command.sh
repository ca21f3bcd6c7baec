#!/usr/bin/env bash
# veldor demo twice on one work folder, then after a change to one demo script: the first run
# downloads every bundle, the second none, the third only the changed script bundle.
set -euo pipefail
veldor=$1
demo=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
    echo "demo_command: $1" >&2
    cat "$dir/out" >&2 2>/dev/null || true
    exit 1
}
cp -r "$demo" "$dir/content"
run() {
    "$veldor" demo --content "$dir/content" --work "$dir/work" >"$dir/out" 2>"$dir/err" ||
        fail "veldor demo exited $?"
    grep -q '^veldor demo: done' "$dir/out" || fail "no done line"
    grep -q '^  quitting$' "$dir/out" || fail "the game did not quit by itself"
}
run
grep -q '^downloaded: 14 bundle(s)' "$dir/out" || fail "the first run did not download all 14 bundles"
# The demo's finger tapped the rich text's item link.
grep -q '"event":"rich_text_link","text":"RichLine","name":"item:1001"' "$dir/work/trace.jsonl" ||
    fail "the trace does not hold the rich text's link click"
# The opening camera path played to its end and the knock-back shook the camera.
grep -q '^the camera: .* 1 path(s) played to the end, [1-9][0-9]* shake(s)$' "$dir/out" ||
    fail "the camera's path or shake is missing from the summary"
# What the game played is in its mix, at the moments the trace gives.
grep -q "sound in $dir/work/demo.wav" "$dir/out" || fail "the summary does not name demo.wav"
python3 "$(dirname "$0")/demo_sound.py" "$dir/work/demo.wav" "$dir/work/trace.jsonl" \
    bg_demo=1 click=3 step=2 hit=1 >"$dir/sound" || { cat "$dir/sound" >&2; fail "the mix does not hold the sounds"; }
# The login, both payments and the share went through the simulated native side, in the
# trace with the token masked; the share's picture carries the QR code.
grep -q '^  logged in through the SDK as 10001$' "$dir/out" || fail "the SDK login is missing"
grep -q '^  second payment cancelled (order demo-2)$' "$dir/out" || fail "the cancelled payment is missing"
grep -q '^  shared the screenshot with its QR code (request 1, platform 2)$' "$dir/out" ||
    fail "the share is missing"
grep -q '^  two seconds later at 31\.23' "$dir/out" || fail "the location along the route is missing"
[ "$(grep -c '"event":"native_message"' "$dir/work/trace.jsonl")" -eq 4 ] ||
    fail "the trace does not hold the four native answers"
grep -q '"event":"share","method":"ShareContent"' "$dir/work/trace.jsonl" ||
    fail "the trace does not hold the share"
ls "$dir/work/snapshots/"*-share-capture.png >/dev/null || fail "no share capture written"
if grep -q 'tk-demo-9f2' "$dir/work/trace.jsonl"; then fail "the token is in the trace"; fi
# The character is dressed from the parts the packer imported from the hero's glTF model.
grep -q '^  character: dressed as body@body_red;head;hat;sword (4 sub-meshes, 14 bones)$' "$dir/out" ||
    fail "the character was not combined from the model's four parts"
grep -q '^  character: re-dressed as body@body_blue;head;shield (3 sub-meshes, 14 bones)$' "$dir/out" ||
    fail "the character was not re-dressed"
for picture in loading msgbox lists drag window pad occlusion character character_redressed \
    widgets widgets_pressed map_zoomed reward_flying; do
    grep -q "^  .*-$picture\.png$" "$dir/out" || fail "no $picture snapshot named in the summary"
    ls "$dir/work/snapshots/"*"-$picture.png" >/dev/null || fail "no $picture snapshot written"
done
run
grep -q '^downloaded: 0 bundle(s)' "$dir/out" || fail "the second run downloaded something"
echo "-- changed" >>"$dir/content/scripts/Demo/GameClient.lua"
run
grep -q '^downloaded: 1 bundle(s)' "$dir/out" || fail "the patched run did not download one bundle"
grep -q '^  assets/script/demo.unity3d ' "$dir/out" || fail "the patched run downloaded another bundle"
echo "demo_command: ok"
