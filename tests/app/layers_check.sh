#!/usr/bin/env bash
# The layer check passes on this tree, and fails on a small tree for each kind of fault:
# an include from a layer above, one from a library beside, and a link that does not match.
set -euo pipefail
check=$1
repo=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

python3 "$check" "$repo" | grep -q "layers: ok"

lib() {  # lib FOLDER NAME LINKS...
    mkdir -p "$dir/t/$1"
    local folder=$1 name=$2
    shift 2
    echo "veldor_add_library($name SOURCES a.cpp LINKS $*)" >"$dir/t/$folder/CMakeLists.txt"
}
fails_with() {  # fails_with TEXT
    if out=$(python3 "$check" "$dir/t"); then
        echo "the check passed a tree with a fault: $1" >&2
        exit 1
    fi
    grep -qF "$1" <<<"$out" || { echo "expected '$1' in: $out" >&2; exit 1; }
}

lib engine veldor_engine fmt::fmt
lib util veldor_util veldor_engine
echo '#include "engine/core/Object.h"' >"$dir/t/util/a.cpp"
echo '#include "util/Utility.h"' >"$dir/t/engine/a.cpp"
fails_with "engine/a.cpp: includes util/Utility.h from util/, a layer above engine/"

echo '' >"$dir/t/engine/a.cpp"
python3 "$check" "$dir/t" | grep -q "layers: ok"

lib world veldor_world veldor_engine
lib platform veldor_platform veldor_engine
echo '#include "platform/SDKImpl.h"' >"$dir/t/world/a.cpp"
fails_with "world/a.cpp: includes platform/SDKImpl.h from platform/, beside world/"

echo '' >"$dir/t/world/a.cpp"
lib util veldor_util fmt::fmt
fails_with "veldor_util (util/) includes from veldor_engine but does not link it"
lib util veldor_util veldor_engine veldor_world
fails_with "veldor_util (util/) links veldor_world but includes nothing from it"
echo "layers_check: ok"
