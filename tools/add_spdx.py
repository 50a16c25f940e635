#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Put the licence identifier line at the head of the project's own sources.

  add_spdx.py [--root DIR] [--check]

Without --check, adds the line to every file that lacks it (running it again
changes nothing); with --check, lists those files and exits 1 if there are any.

The files it takes are the repository's own (git's tracked files, or a walk
of the tree outside a checkout) of these kinds:
  C, C++ and C# sources and headers (.c .cpp .h .inc .cs): "// ..." as the first line;
  Python, shell and CMake files (.py .sh .cmake CMakeLists.txt): "# ..." as the
  first line, after a "#!" line and an encoding line where there are ones.
It leaves out: build trees and dist/, the fuzz seeds, corpora and regression
inputs, third-party folders, and generated files (those that say "do not edit"
in their first lines: their generator writes their header). Resource scripts,
.def files, tables (.tsv), templates (.in) and documents (.md) are not taken.
"""
import argparse
import pathlib
import re
import subprocess
import sys

IDENTIFIER = "SPDX-License-Identifier: Apache-2.0"
SLASH_SUFFIXES = {".c", ".cpp", ".h", ".inc", ".cs"}
HASH_SUFFIXES = {".py", ".sh", ".cmake"}
HASH_NAMES = {"CMakeLists.txt"}
LEFT_OUT_FOLDERS = {".git", "dist", "corpus", "seeds", "fuzz-regressions", "third_party",
                    "thirdparty", "external"}
GENERATED_MARK = "do not edit"
HEAD_LINES = 3
ENCODING_LINE = re.compile(r"^#.*coding[:=]")


def comment_prefix(path):
    """The line comment of a file taken, or None for a file left out."""
    if path.suffix in SLASH_SUFFIXES:
        return "//"
    if path.suffix in HASH_SUFFIXES or path.name in HASH_NAMES:
        return "#"
    return None


def left_out_folder(relative):
    folders = relative.parts[:-1]
    return any(part in LEFT_OUT_FOLDERS or part.startswith("build") for part in folders)


def candidate_files(root):
    try:
        listed = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], check=True,
                                capture_output=True).stdout.decode().split("\0")
        relatives = [pathlib.PurePosixPath(name) for name in listed if name]
    except (OSError, subprocess.CalledProcessError):
        relatives = [path.relative_to(root) for path in root.rglob("*") if path.is_file()]
    for relative in sorted(relatives):
        if comment_prefix(relative) and not left_out_folder(relative):
            path = root / relative
            if path.is_file():
                yield path


def insertion_line(lines, prefix):
    """Where the identifier goes: after a #! line and an encoding line."""
    at = 0
    if prefix == "#" and lines and lines[0].startswith("#!"):
        at = 1
    if prefix == "#" and len(lines) > at and ENCODING_LINE.match(lines[at]):
        at += 1
    return at


def needs_line(lines):
    head = lines[:HEAD_LINES]
    if any("SPDX-License-Identifier:" in line for line in head):
        return False
    return not any(GENERATED_MARK in line.lower() for line in head)


def with_identifier(text, prefix):
    """The text with the identifier line added, or None when it needs none."""
    lines = text.splitlines(keepends=True)
    if not needs_line(lines):
        return None
    newline = "\r\n" if lines and lines[0].endswith("\r\n") else "\n"
    at = insertion_line(lines, prefix)
    lines.insert(at, f"{prefix} {IDENTIFIER}{newline}")
    return "".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parent.parent)
    parser.add_argument("--check", action="store_true",
                        help="list the files without the line and exit 1 if there are any")
    args = parser.parse_args()
    missing = []
    for path in candidate_files(args.root):
        text = path.read_bytes().decode("utf-8", errors="surrogateescape")
        changed = with_identifier(text, comment_prefix(path))
        if changed is None:
            continue
        missing.append(path.relative_to(args.root))
        if not args.check:
            path.write_bytes(changed.encode("utf-8", errors="surrogateescape"))
    for relative in missing:
        print(f"{'no licence line' if args.check else 'added'}: {relative}")
    return 1 if args.check and missing else 0


if __name__ == "__main__":
    sys.exit(main())
