#!/usr/bin/env python3
"""Checks every quoted #include of the sources against the table "Which folder
includes which" of docs/architecture.md, and fails naming each include that
the table does not allow.

A row names a folder (`src/netcdf`) and the folders its files may include:
`walk` stands for src/walk, `fuzz` (no such folder in src/) and a name with a
slash for that folder
(`tests/support`), and "`reader` (only `reader.h`, `diagnostics.h`)" allows
just those headers of the folder. A file's own folder is always allowed, and
so are system headers (<...>). An include is found the way the compiler finds
it: beside the including file first, then under each include root.

Usage: tools/check_includes.py [REPO]   (exit 0: all allowed, 1: not, 2: the
table or a source cannot be read)
"""

import os
import re
import sys

SOURCE_DIRS = ["src", "tests", "fuzz", "bench", "tools"]
INCLUDE_ROOTS = ["src", "tests/support", "fuzz", "tests", "."]
EXTENSIONS = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_of_token(repo, token):
    """`walk` is src/walk; `fuzz`, `tests/support` and the like are themselves."""
    if "/" in token or not os.path.isdir(os.path.join(repo, "src", token)):
        return token
    return "src/" + token


def read_table(repo, path):
    """Rows of the table: {folder: {allowed folder: set of files or None}}."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        sys.exit(f"check_includes: {path}: cannot read the architecture notes: {e.strerror}")
    rows = {}
    in_table = False
    for line in lines:
        if line.startswith("## "):
            in_table = line.strip() == "## Which folder includes which"
            continue
        if not in_table or not line.startswith("|"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 2 or not cells[0].startswith("`"):
            continue
        folder = cells[0].strip("`")
        allowed = {}
        # `name` optionally followed by (only `a.h`, `b.h` and `c.h`)
        for m in re.finditer(r"`([^`]+)`(\s*\(only ([^)]*)\))?", cells[1]):
            token = m.group(1)
            if token.endswith(".h"):
                continue
            files = None
            if m.group(3):
                files = set(re.findall(r"`([^`]+\.h)`", m.group(3)))
            allowed[folder_of_token(repo, token)] = files
        rows[folder] = allowed
    if not rows:
        sys.exit(f"check_includes: {path}: no table 'Which folder includes which' found")
    return rows


def row_for(rows, rel_dir):
    """The row of the longest folder that holds rel_dir."""
    best = None
    for folder in rows:
        if rel_dir == folder or rel_dir.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def resolve(repo, including_dir, name):
    for base in [including_dir] + INCLUDE_ROOTS:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(repo, candidate)):
            return candidate
    return None


def main():
    repo = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    rows = read_table(repo, os.path.join(repo, "docs", "architecture.md"))
    faults = []
    checked = 0
    for top in SOURCE_DIRS:
        for dirpath, _, files in os.walk(os.path.join(repo, top)):
            for file in sorted(files):
                if not file.endswith(EXTENSIONS):
                    continue
                rel_file = os.path.relpath(os.path.join(dirpath, file), repo)
                rel_dir = os.path.dirname(rel_file)
                row = row_for(rows, rel_dir)
                try:
                    with open(os.path.join(repo, rel_file), encoding="utf-8") as f:
                        text = f.read().splitlines()
                except (OSError, UnicodeDecodeError) as e:
                    print(f"check_includes: {rel_file}: cannot read: {e}", file=sys.stderr)
                    return 2
                for number, line in enumerate(text, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    checked += 1
                    target = resolve(repo, rel_dir, m.group(1))
                    if target is None:
                        faults.append(f"{rel_file}:{number}: \"{m.group(1)}\" is not a file of the project")
                        continue
                    target_dir = os.path.dirname(target)
                    if row is None:
                        faults.append(f"{rel_file}:{number}: the folder {rel_dir} has no row in the table")
                        continue
                    if target_dir == rel_dir or row_for(rows, target_dir) == row:
                        continue
                    owner = row_for({k: None for k in rows[row]}, target_dir)
                    if owner is None:
                        faults.append(f"{rel_file}:{number}: includes {target}: {row} may not include {target_dir}")
                        continue
                    files = rows[row][owner]
                    if files is not None and os.path.basename(target) not in files:
                        faults.append(f"{rel_file}:{number}: includes {target}: {row} may include only "
                                      f"{', '.join(sorted(files))} of {owner}")
    for fault in faults:
        print(f"check_includes: {fault}", file=sys.stderr)
    if faults:
        print(f"check_includes: {len(faults)} includes that docs/architecture.md does not allow", file=sys.stderr)
        return 1
    print(f"check_includes: {checked} includes, each allowed by docs/architecture.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
