#!/usr/bin/env python3
"""Keeps the unity builds building: the builds compile a library's sources in batches of
several files as one, so two files of one library (or one test executable) must not give a
file-local name (anonymous namespace, `static`, a macro) to two different things. Which
files share a batch changes whenever a file is added, so every such pair is a fault, not
only those that share a batch today.

Usage: check_unity_names.py [REPO_ROOT]. Prints each clash and exits 1 when there is one.
"""
import pathlib
import re
import sys

from check_layers import layer_of

SKIP = ("build/", "bench/", "fuzz/", "tools/", "third_party/")


def target_of(rel: str):
    """The library or test executable a source file is compiled into."""
    if rel.startswith("tests/"):
        parts = rel.split("/")[1:-1]
        if not parts or parts[0] == "support":
            return "veldor_testsupport"
        if parts[0] == "engine":
            return "test_engine_lua" if parts[1:2] == ["lua"] else "test_engine"
        return "test_" + "_".join(parts)
    return layer_of(rel)


def strip(text: str) -> str:
    """The text without comments, string and character literals (kept as empty ones)."""
    text = re.sub(r'R"(\w*)\((?:.|\n)*?\)\1"', '""', text)
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            out.append(" ")
            i = n if j < 0 else j + 2
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


TYPE = re.compile(r"^(?:template\s*<[^;{]*>\s*)?(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)\s*(?:final\s*)?[:{]")
ALIAS = re.compile(r"^(?:template\s*<[^;{]*>\s*)?using\s+(\w+)\s*=")
FUNCTION = re.compile(r"(\w+)\s*\([^;]*\)\s*(?:const\s*)?(?:noexcept\s*)?(?:->[^{;]*)?$")
VARIABLE = re.compile(r"(\w+)\s*(?:\[[^\]]*\]\s*)?(?:=|\{|$)")
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "decltype", "operator"}


def parameter_types(tail: str) -> str:
    """A function's parameter types without the names: "(int a, float b = 1)" → "int,float"."""
    inner = tail[tail.find("(") + 1 : tail.rfind(")")]
    depth, part, parts = 0, "", []
    for c in inner:
        depth += c in "<([{"
        depth -= c in ">)]}"
        if c == "," and depth == 0:
            parts.append(part)
            part = ""
        else:
            part += c
    parts.append(part)
    types = []
    for part in parts:
        part = part.split("=")[0].strip()
        tokens = re.findall(r"[\w:]+|[^\w\s]", part)
        if len(tokens) > 1 and re.fullmatch(r"\w+", tokens[-1]):
            tokens = tokens[:-1]
        types.append("".join(tokens))
    return ",".join(types)


def local_names(text: str):
    """The names a file gives to file-local things, each with its line number."""
    names = []
    for m in re.finditer(r"^\s*#\s*define\s+(\w+)", text, re.MULTILINE):
        if not re.search(r"^\s*#\s*undef\s+" + m.group(1) + r"\b", text, re.MULTILINE):
            names.append((m.group(1), text.count("\n", 0, m.start()) + 1))
    code = strip(re.sub(r"^\s*#.*$", "", text, flags=re.MULTILINE))
    # A stack of scopes: "anon", "ns" (named namespace), "other" (anything else).
    stack, statement, start = [], "", 0
    for i, c in enumerate(code):
        if c in "{;}":
            head = " ".join(statement.split())
            # Macro calls without a semicolon (component definitions) run into what follows.
            macros = re.match(r"(?:[A-Z][A-Z0-9_]+\s*\((?:[^()]|\([^()]*\))*\)\s*)+", head)
            if macros and head[macros.end():]:
                head = head[macros.end():]
            in_namespace = all(kind in ("anon", "ns") for kind in stack)
            local = in_namespace and "anon" in stack
            if in_namespace and c in "{;":
                name = None
                if local or head.startswith("static "):
                    if m := TYPE.match(head + c):
                        name = m.group(1)
                    elif m := ALIAS.match(head):
                        name = m.group(1)
                    elif c == "{" and (m := FUNCTION.search(head)) and m.group(1) not in KEYWORDS:
                        # Members defined out of class are no new names; overloads may differ
                        # by their parameter types.
                        if not head[: m.start()].endswith("::"):
                            name = m.group(1) + "(" + parameter_types(head[m.end(1) :]) + ")"
                    elif not head.startswith(("namespace", "extern", "template", "friend", "TEST")) and (
                        m := VARIABLE.search(head.split("(")[0])
                    ):
                        name = m.group(1) if re.search(r"\s", head.split("(")[0].strip()) else None
                # Macro calls (TEST_F, component definitions) and using-declarations name nothing new.
                # Aliases may be repeated when they name the same type.
                if name and ALIAS.match(head):
                    name = name + " = " + head.split("=", 1)[1].strip()
                if name and not re.match(r"[A-Z0-9_]+\(", head) and not (
                    head.startswith("using ") and not ALIAS.match(head)
                ):
                    names.append((name, code.count("\n", 0, start) + 1))
            if c == "{":
                if re.fullmatch(r"(?:inline\s+)?namespace", head):
                    stack.append("anon")
                elif re.fullmatch(r"(?:inline\s+)?namespace\s+[\w:]+", head):
                    stack.append("ns")
                else:
                    stack.append("other")
            elif c == "}" and stack:
                stack.pop()
            statement, start = "", i + 1
        else:
            if not statement.strip():
                start = i
            statement += c
    return names


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    things, functions, faults = {}, {}, []

    def clash(rel, line, name, other, target):
        faults.append(f"{rel}:{line}: '{name}' is also file-local in {other[0]}:{other[1]} ({target})")

    for source in sorted(root.glob("**/*.cpp")):
        rel = source.relative_to(root).as_posix()
        if rel.startswith(SKIP) or "/build/" in rel:
            continue
        target = target_of(rel)
        if target is None:
            continue
        for name, line in sorted(set(local_names(source.read_text(errors="replace")))):
            bare = name.split(" = ")[0].split("(")[0]
            if "(" in name:
                # Overloads may differ by their parameter types.
                same = functions.setdefault((target, bare), {})
                if (other := same.get(name)) and other[0] != rel:
                    clash(rel, line, name, other, target)
                same.setdefault(name, (rel, line))
                if (other := things.get((target, bare))) and other[0] != rel:
                    clash(rel, line, bare, other, target)
                continue
            other = things.setdefault((target, bare), (rel, line, name))
            if other[0] != rel and not (" = " in name and other[2] == name):
                clash(rel, line, bare, other, target)
            for sig, where in functions.get((target, bare), {}).items():
                if where[0] != rel:
                    clash(rel, line, bare, where, target)
                    break
    for fault in faults:
        print(fault)
    print("unity names: ok" if not faults else f"unity names: {len(faults)} clashes")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
