#!/usr/bin/env python3
"""The layer check catches what it is for: includes of a higher folder, of a
library a folder may not use, includes not written from the repository root,
and cycles in CMake's target graph; a tree that keeps to its table passes. Usage: check_layers_test.py <check-layers.py>"""

import os
import subprocess
import sys
import tempfile

checker = sys.argv[1]
failures = []

README = """# A tree

| folder | what it holds | may use |
|---|---|---|
| `low/` | the bottom | nothing |
| `low/inner/` | below the bottom's neighbour | JUCE |
| `mid/` | the middle | `low/`, `low/inner/` |
| `top/` | the top | `mid/` |
| `tests/` | tests | everything |

Text after the table.
"""

FILES = {
    "low/Low.h": "#pragma once\n#include <vector>\n",
    "low/inner/Inner.h": "#pragma once\n#include <juce_core/juce_core.h>\n",
    "mid/Mid.h": '#pragma once\n#include "low/Low.h"\n#include "low/inner/Inner.h"\n',
    "top/Top.cpp": '#include "mid/Mid.h"\n#include "low/Low.h"\n#include "Generated.h"\n#include <juce_events/juce_events.h>\n',
    "tests/AnyTest.cpp": '#include "top/Top.h"\n#include <gtest/gtest.h>\n',
    "top/Top.h": "#pragma once\n",
}


def run(root, *extra):
    result = subprocess.run([sys.executable, checker, "--root", root, *extra], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def tree(extra_files):
    root = tempfile.mkdtemp()
    with open(os.path.join(root, "README.md"), "w") as f:
        f.write(README)
    for path, text in {**FILES, **extra_files}.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)
    return root


def expect(condition, message):
    if not condition:
        failures.append(message)


code, out = run(tree({}))
expect(code == 0, "a tree that keeps to its table passes:\n" + out)

code, out = run(tree({"low/Low.cpp": '#include "mid/Mid.h"\n', "mid/Mid.cpp": '#include "top/Top.h"\n'}))
expect(code == 1, "includes of higher folders fail")
expect("low/Low.cpp:1: low/ may not use mid/" in out and "mid/Mid.cpp:1: mid/ may not use top/" in out, out)

# Includes are written from the root, also in folders that may use everything.
code, out = run(tree({"mid/Mid.cpp": '#include "Mid.h"\n', "tests/Other.cpp": '#include "AnyTest.cpp"\n'}))
expect(code == 1 and 'mid/Mid.cpp:1: "Mid.h" is not written from the repository root ("mid/Mid.h")' in out
       and 'tests/Other.cpp:1: "AnyTest.cpp" is not written from the repository root' in out, out)

code, out = run(tree({"low/Juce.cpp": "#include <juce_core/juce_core.h>\n", "low/Db.cpp": "#include <sqlite3.h>\n"}))
expect(code == 1 and "may not use JUCE" in out and "may not use SQLite" in out, "libraries follow the table:\n" + out)

# Two libraries that link each other.
project = tempfile.mkdtemp()
with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
    f.write("cmake_minimum_required(VERSION 3.22)\nproject(cycle NONE)\n"
            "add_library(one INTERFACE)\nadd_library(two INTERFACE)\n"
            "target_link_libraries(one INTERFACE two)\ntarget_link_libraries(two INTERFACE one)\n")
build = os.path.join(project, "build")
subprocess.run(["cmake", "-S", project, "-B", build], capture_output=True, check=True)
code, out = run(tree({}), "--build", build)
expect(code == 1 and "target cycle: " in out, "a cycle of targets fails:\n" + out)

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
