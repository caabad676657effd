#!/usr/bin/env python3
"""Checks that includes follow the order of the libraries.

    scripts/check_layers.py [ROOT]

ROOT is the top of the tree (default: the tree this script is in). The libraries are the
folders named in KV_SUBSYSTEMS of ROOT/src/CMakeLists.txt, lowest first; a library's
sub-folders with a CMakeLists.txt of their own (render/gl, render/backends) are libraries
directly above it, in the order their parent adds them. Every include of the form
"library/file.h" in a file under src/ must name a library at or below the file's own: all
of the tree shares one include path, so a wrong-way include compiles and only this check
catches it. Programs under apps/ may use every library.

Some libraries are private to the few above them that wrap them (SEALED): a render back
end's own headers are included only by the back end and by the table of back ends.

Prints every offending include as "file:line: message" and exits 1 when there is one,
0 otherwise.
"""

import os
import re
import sys

# Library -> the libraries whose files may include its headers (besides its own).
SEALED = {"render/gl": {"render/backends"}}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")


def read_order(root):
    """The libraries, lowest first, as folder names relative to src/."""
    src = os.path.join(root, "src")
    with open(os.path.join(src, "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"set\(\s*KV_SUBSYSTEMS\s+([^)]*)\)", text)
    if not m:
        raise SystemExit("check_layers: no KV_SUBSYSTEMS list in src/CMakeLists.txt")
    order = []

    def add(folder):
        order.append(folder)
        cmake = os.path.join(src, folder, "CMakeLists.txt")
        if not os.path.isfile(cmake):
            return
        with open(cmake, encoding="utf-8") as f:
            for sub in re.findall(r"add_subdirectory\(\s*([\w./-]+)\s*\)", f.read()):
                if os.path.isfile(os.path.join(src, folder, sub, "CMakeLists.txt")):
                    add(folder + "/" + sub)

    for name in m.group(1).split():
        if os.path.isdir(os.path.join(src, name)):
            add(name)
    return order


def library_of(path, libraries):
    """The library a path relative to src/ (a file or an included header) belongs to."""
    best = None
    for lib in libraries:
        if path == lib or path.startswith(lib + "/"):
            if best is None or len(lib) > len(best):
                best = lib
    return best


def check(root):
    order = read_order(root)
    rank = {lib: i for i, lib in enumerate(order)}
    problems = []
    for top in ("src", "apps"):
        base = os.path.join(root, top)
        for folder, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, base).replace(os.sep, "/")
                own = library_of(rel, order) if top == "src" else None
                if top == "src" and own is None:
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        header = m.group(1)
                        lib = library_of(header, order)
                        if lib is None or lib == own:
                            continue
                        where = f"{top}/{rel}:{number}"
                        if lib in SEALED and own not in SEALED[lib]:
                            problems.append(f"{where}: includes {header}, which only "
                                            f"{' and '.join([lib] + sorted(SEALED[lib]))} may include")
                        elif own is not None and rank[lib] > rank[own]:
                            problems.append(f"{where}: {own} includes {header} of {lib}, "
                                            f"a library above it")
    return order, problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    order, problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"check_layers: {len(problems)} include(s) against the order "
              f"{' < '.join(order)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
