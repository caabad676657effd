#!/usr/bin/env python3
"""Tests of scripts/check_layers.py: the real tree passes; copies of it with a planted
wrong-way include fail, naming the file and line.

    check_layers_test.py ROOT
"""

import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "check_layers.py")

# (file to plant into, relative to the copy's top; include planted; expected verdict)
CASES = [
    ("src/model/planted.cpp", "viewer/main_form.h", 1),        # far above
    ("src/foundation/planted.h", "platform/form.h", 1),        # platform sits above foundation
    ("src/render/planted.cpp", "render/gl/gl_engine.h", 1),    # a back end is above render
    ("src/engine/planted.cpp", "render/gl/gl_context.h", 1),   # back ends only through the table
    ("apps/kvtool/planted.cpp", "render/gl/gl_context.h", 1),  # ... for programs too
    ("src/render/gl/planted.cpp", "render/backends/back_ends.h", 1),
    ("src/engine/planted.cpp", "render/backends/back_ends.h", 0),
    ("src/platform/planted.cpp", "foundation/log.h", 0),
    ("apps/kvtool/planted.cpp", "viewer/main_form.h", 0),      # programs use everything
    ("src/render/backends/planted.cpp", "render/gl/gl_engine.h", 0),
]


def run(root):
    return subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)


def main():
    failures = []
    real = run(ROOT)
    if real.returncode != 0:
        failures.append("the tree itself fails:\n" + real.stdout + real.stderr)
    with tempfile.TemporaryDirectory() as tmp:
        for top in ("src", "apps"):
            shutil.copytree(os.path.join(ROOT, top), os.path.join(tmp, top))
        for rel, header, expected in CASES:
            path = os.path.join(tmp, rel)
            with open(path, "w", encoding="utf-8") as f:
                f.write('// planted\n#include <vector>\n#include "' + header + '"\n')
            try:
                result = run(tmp)
            finally:
                os.remove(path)
            if result.returncode != expected:
                failures.append(f"{rel} including {header}: exit {result.returncode}, expected {expected}\n"
                                + result.stdout + result.stderr)
            elif expected and f"{rel}:3:" not in result.stdout:
                failures.append(f"{rel} including {header}: the report does not name {rel}:3\n" + result.stdout)
    for f in failures:
        print("FAIL:", f)
    print(f"{len(CASES) + 1 - len(failures)} of {len(CASES) + 1} checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
