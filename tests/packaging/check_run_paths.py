#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Names every ELF program or shared library under the given folders whose run
path (DT_RUNPATH or DT_RPATH, as readelf shows it) has an empty entry: an
empty value, or a leading, trailing or doubled ':'. The loader reads an empty
entry as the current directory, so a library planted where the program runs
would be loaded in place of the system's.

    check_run_paths.py FOLDER...

Prints one line per such file and exits 1; exits 0 when there is none, after
a line that counts the files read. Object files and archives have no run
path and are passed over."""

import os
import re
import subprocess
import sys

ELF_MAGIC = b"\x7fELF"
# e_type of programs and shared libraries (ET_EXEC, ET_DYN); the field sits
# at offset 16 in both ELF classes.
LINKED_TYPES = {2, 3}
RUN_PATH_LINE = re.compile(r"\((RUNPATH|RPATH)\)\s+Library (?:runpath|rpath): \[(.*)\]")


def is_linked_elf(path):
    try:
        with open(path, "rb") as file:
            header = file.read(18)
    except OSError:
        return False
    if len(header) < 18 or header[:4] != ELF_MAGIC:
        return False
    byte_order = "little" if header[5] == 1 else "big"
    return int.from_bytes(header[16:18], byte_order) in LINKED_TYPES


def run_paths(path):
    """(tag, value) of each run path entry of the dynamic section."""
    shown = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True,
                           check=False)
    if shown.returncode != 0:
        raise RuntimeError(f"readelf -d {path}: {shown.stderr.strip()}")
    return RUN_PATH_LINE.findall(shown.stdout)


def has_empty_entry(value):
    return "" in value.split(":")


def linked_elf_files(folders):
    for folder in folders:
        for directory, _, names in os.walk(folder):
            for name in sorted(names):
                path = os.path.join(directory, name)
                if not os.path.islink(path) and is_linked_elf(path):
                    yield path


def main(folders):
    if not folders:
        print(__doc__, file=sys.stderr)
        return 2
    missing = [folder for folder in folders if not os.path.isdir(folder)]
    if missing:
        print(f"no such folder: {' '.join(missing)}", file=sys.stderr)
        return 2
    files = list(linked_elf_files(folders))
    offenders = 0
    for path in files:
        for tag, value in run_paths(path):
            if has_empty_entry(value):
                print(f"{path}: {tag} [{value}] has an empty entry (the working directory)")
                offenders += 1
    print(f"{len(files)} programs and shared libraries read, "
          f"{offenders} run paths with an empty entry")
    return 1 if offenders else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
