#!/usr/bin/env python3
"""Keeps the layers visible: a folder never includes from a folder above it or beside it,
and each library links the libraries its files include from.

Usage: check_layers.py [REPO_ROOT]. Prints each fault and exits 1 when there is one.
"""
import pathlib
import re
import sys

# Bottom first: (folder, library). A folder may include from the folders before it; a
# deeper folder listed here is a layer of its own, not part of its parent's.
LAYERS = [
    ("engine", "veldor_engine"),
    ("engine/lua", "veldor_luabind"),
    ("util", "veldor_util"),
    ("startup/release", "veldor_release"),
    ("bundles", "veldor_bundles"),
    ("net", "veldor_net"),
    ("script", "veldor_script"),
    ("ui", "veldor_ui"),
    ("render", "veldor_render"),
    ("world", "veldor_world"),
    ("platform", "veldor_platform"),
    ("startup/sequence", "veldor_startup"),
    ("app/pack", "veldor_pack"),
    ("app/serve", "veldor_serve"),
    ("app/run", "veldor_run"),
    ("app/bots", "veldor_bots"),
    ("app", "veldor"),
]
# Libraries that sit side by side: neither may include the other.
SIDE_BY_SIDE = [{"world", "platform"}, {"app/pack", "app/serve"}]
FOLDERS = [folder for folder, _ in LAYERS]
RANK = {folder: i for i, folder in enumerate(FOLDERS)}
LIBRARY = dict(LAYERS)

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
ADD_LIBRARY = re.compile(r"veldor_add_library\(\s*(\w+)(.*?)\)\s*$", re.DOTALL | re.MULTILINE)


def layer_of(path: str):
    """The deepest listed folder that holds path, or None for a file of no layer."""
    best = None
    for folder in FOLDERS:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def check_includes(root: pathlib.Path, faults: list, used: dict):
    for source in sorted(root.glob("**/*")):
        if source.suffix not in (".h", ".cpp") or not source.is_file():
            continue
        rel = source.relative_to(root).as_posix()
        if rel.startswith(("build/", "tests/", "bench/", "fuzz/")):
            continue
        own = layer_of(rel)
        if own is None:
            continue
        text = source.read_text(encoding="utf-8", errors="replace")
        for header in INCLUDE.findall(text):
            other = layer_of(header)
            if other is None or other == own:
                continue
            used.setdefault(own, set()).add(other)
            if any({own, other} == pair for pair in SIDE_BY_SIDE):
                faults.append(f"{rel}: includes {header} from {other}/, beside {own}/")
            elif RANK[other] > RANK[own]:
                faults.append(f"{rel}: includes {header} from {other}/, a layer above {own}/")


def check_links(root: pathlib.Path, faults: list, used: dict):
    declared = {}
    for cmake in sorted(root.glob("**/CMakeLists.txt")):
        rel = cmake.relative_to(root).as_posix()
        if rel.startswith("build/"):
            continue
        text = cmake.read_text(encoding="utf-8")
        for name, body in ADD_LIBRARY.findall(text):
            links = body.split("LINKS", 1)[1].split() if "LINKS" in body else []
            declared[name] = {link for link in links if link.startswith("veldor_")}
    for folder, library in LAYERS:
        if library not in declared:
            continue
        needed = {LIBRARY[other] for other in used.get(folder, set())}
        for missing in sorted(needed - declared[library]):
            faults.append(f"{library} ({folder}/) includes from {missing} but does not link it")
        for extra in sorted(declared[library] - needed):
            faults.append(f"{library} ({folder}/) links {extra} but includes nothing from it")


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    faults: list = []
    used: dict = {}
    check_includes(root, faults, used)
    check_links(root, faults, used)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layer fault(s)")
        return 1
    print("layers: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
