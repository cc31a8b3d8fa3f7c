#!/usr/bin/env python3
"""Checks that every folder of the source tree includes only what the README's
layout table lets it use.

The table (README.md, "Layout") has the columns folder, what it holds,
may use. A folder may use the folders named in its row and, in turn, what
those may use; JUCE and SQLite name the libraries (angle-bracket includes of
<juce_...> and <sqlite3.h>), "everything" lets a folder use anything. A file
belongs to the longest folder of the table that holds it. Quoted includes are
written from the repository root ("engine/dsp/AudioBlock.h"), which is the
one include folder of every target: an include of a header of a folder that
is not usable is a violation, and so is one that names a file beside the
includer by any other path. A quoted name that is no file of the tree (a
header of the build tree or of another tree) is not checked.

With --build <folder>, CMake's target graph of that build (cmake --graphviz)
must also be free of cycles.

Exits 1 on any violation, printing each as file:line.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

LIBRARIES = {"JUCE", "SQLite"}
EVERYTHING = "everything"
SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_table(readme):
    """{folder: set of used folders or library tokens} from the layout table."""
    rows = {}
    in_table = False
    with open(readme, encoding="utf-8") as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.lstrip().startswith("|") else None
            if cells is not None and [c.lower() for c in cells[:3]] == ["folder", "what it holds", "may use"]:
                in_table = True
                continue
            if not in_table:
                continue
            if cells is None:
                break
            if set(cells[0]) <= set("-: "):
                continue
            folders = re.findall(r"`([^`]+)`", cells[0])
            if not folders or len(cells) < 3:
                continue
            uses = set(u.rstrip("/") for u in re.findall(r"`([^`]+/)`", cells[2]))
            uses |= {token for token in LIBRARIES | {EVERYTHING} if re.search(r"\b%s\b" % token, cells[2])}
            for folder in folders:
                rows[folder.rstrip("/")] = uses
    if not rows:
        sys.exit("check-layers: no layout table (folder | what it holds | may use) in %s" % readme)
    return rows


def closure(rows):
    allowed = {}
    for folder in rows:
        seen, todo = set(), [folder]
        while todo:
            for used in rows.get(todo.pop(), ()):
                if used not in seen:
                    seen.add(used)
                    todo.append(used)
        allowed[folder] = seen
    return allowed


def owner(path, folders):
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def tracked_files(root):
    try:
        out = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard"],
                             cwd=root, capture_output=True, text=True, check=True).stdout
        return sorted(set(out.split()))
    except (OSError, subprocess.CalledProcessError):
        found = []
        for directory, subdirs, files in os.walk(root):
            subdirs[:] = [d for d in subdirs if not d.startswith(".") and not d.startswith("build")]
            found += [os.path.relpath(os.path.join(directory, f), root) for f in files]
        return sorted(found)


def check_includes(root, rows):
    folders = list(rows)
    allowed = closure(rows)
    files = [f for f in tracked_files(root) if f.endswith(SOURCE_SUFFIXES) and os.path.isfile(os.path.join(root, f))]
    known = set(files)

    violations, checked = [], 0
    for f in files:
        home = owner(f, folders)
        everything = home is None or EVERYTHING in allowed[home]
        checked += not everything
        usable = set() if everything else allowed[home] | {home}

        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                kind, name = match.groups()

                if kind == "<":
                    library = "JUCE" if name.startswith("juce_") else "SQLite" if name == "sqlite3.h" else None
                    if not everything and library is not None and library not in usable:
                        violations.append("%s:%d: %s may not use %s (<%s>)" % (f, number, home + "/", library, name))
                    continue

                target = os.path.normpath(name)
                if target not in known:
                    beside = os.path.normpath(os.path.join(os.path.dirname(f), name))
                    if beside in known:
                        violations.append("%s:%d: \"%s\" is not written from the repository root (\"%s\")"
                                          % (f, number, name, beside))
                    continue  # not ours (a header of the build tree or another tree)
                if everything:
                    continue

                target_home = owner(target, folders)
                if target_home is None:
                    violations.append("%s:%d: \"%s\" lies in no folder of the layout table" % (f, number, target))
                elif target_home not in usable:
                    violations.append("%s:%d: %s may not use %s (\"%s\")" % (f, number, home + "/", target_home + "/", name))
    return violations, checked


def check_graph(build):
    """Cycles in CMake's target graph of the build folder."""
    with tempfile.TemporaryDirectory() as work:
        dot = os.path.join(work, "targets.dot")
        result = subprocess.run(["cmake", "--graphviz=" + dot, "."], cwd=build, capture_output=True, text=True)
        if result.returncode != 0:
            return ["cmake --graphviz failed in %s:\n%s" % (build, result.stderr)]
        names, edges = {}, {}
        with open(dot, encoding="utf-8") as f:
            for line in f:
                node = re.match(r'\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]*)"', line)
                if node:
                    names[node.group(1)] = node.group(2)
                edge = re.match(r'\s*"(node\d+)"\s*->\s*"(node\d+)"', line)
                # A target that names its own file in a build step shows as an
                # edge to itself; that orders nothing.
                if edge and edge.group(1) != edge.group(2):
                    edges.setdefault(edge.group(1), set()).add(edge.group(2))

    state, cycles = {}, []

    def visit(node, path):
        state[node] = 1
        for target in sorted(edges.get(node, ())):
            if state.get(target) == 1:
                cycle = path[path.index(target):] + [target]
                cycles.append("target cycle: " + " -> ".join(names.get(n, n) for n in cycle))
            elif target not in state:
                visit(target, path + [target])
        state[node] = 2

    for node in sorted(names):
        if node not in state:
            visit(node, [node])
    return cycles


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--build", help="a configured build folder whose target graph must have no cycle")
    args = parser.parse_args()

    root = os.path.abspath(args.root)
    rows = read_table(os.path.join(root, "README.md"))
    violations, count = check_includes(root, rows)
    if args.build:
        violations += check_graph(os.path.abspath(args.build))

    for violation in violations:
        print(violation)
    if violations:
        print("check-layers: %d violation(s) of the layout table in README.md" % len(violations))
        return 1
    print("check-layers: %d files of %d folders include only what they may use%s"
          % (count, len(rows), "; the target graph has no cycle" if args.build else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
