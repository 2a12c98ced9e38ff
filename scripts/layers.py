#!/usr/bin/env python3
"""Checks that every folder of src/ includes only from the folders below it.

Usage: scripts/layers.py [--graph] [SRC]

Each folder of src/ is a layer; the table below says which folders it may
include from ("exercises/exercise_row.h" names a single header). An include
that reaches upward or sideways fails the check with its file and line.
The terminal, sound, print and confinement libraries' headers belong to
backends/ alone.
With --graph the folders and what they include now are printed instead.
"""
import pathlib
import re
import sys

BELOW = {
    "text": set(),
    "screen": {"text"},
    "platform": set(),
    "sound": set(),
    "score": {"text"},
    "printing": {"text", "screen", "score"},
    "console": {"text", "screen", "platform", "sound"},
    "wordlists": {"text", "platform"},
    "evaluation": {"console", "text", "screen", "platform", "sound"},
    "exercises": {"evaluation", "console", "wordlists", "score", "text", "screen", "platform", "sound"},
    "results": {"console", "printing", "score", "text", "screen", "platform", "sound"},
    "app": {"exercises", "results", "evaluation", "console", "wordlists", "printing", "score", "text",
            "screen", "platform", "sound"},
    "tools": {"exercises/exercise_row.h", "wordlists", "text", "platform"},
    "backends": {"console", "printing", "score", "text", "screen", "platform", "sound"},
}
# Only the program's main puts the back ends together.
FILES_ALSO = {"app/main.cpp": {"backends"}}
# Headers of the libraries the back ends wrap.
HOST_HEADERS = re.compile(r"^(curses\.h|ncurses\.h|ncursesw/|term\.h|termkey\.h|unibilium\.h|vterm\.h|alsa/|cups/|seccomp\.h|linux/landlock\.h)")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def includes(path):
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1) == '"', match.group(2)


def main(argv):
    graph = "--graph" in argv
    args = [a for a in argv if a != "--graph"]
    src = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parent.parent / "src")
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    faults = []
    used = {folder: set() for folder in folders}
    for folder in folders:
        if folder not in BELOW:
            faults.append(f"{folder}/: a folder the layer table does not know")
            continue
        for path in sorted((src / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            relative = path.relative_to(src).as_posix()
            allowed = BELOW[folder] | FILES_ALSO.get(relative, set())
            for number, quoted, name in includes(path):
                where = f"src/{relative}:{number}"
                if not quoted:
                    if folder != "backends" and HOST_HEADERS.match(name):
                        faults.append(f"{where}: <{name}> belongs to backends/")
                    continue
                target = name.split("/", 1)[0]
                if "/" not in name or target == folder:
                    continue
                used[folder].add(target)
                if target not in allowed and name not in allowed:
                    faults.append(f"{where}: {folder}/ may not include {name}")
    if graph:
        for folder in folders:
            print(f"{folder:12} -> {' '.join(sorted(used[folder])) or '(nothing)'}")
        return 0
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
