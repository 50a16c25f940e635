#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Reads an installer's File, Component and Directory tables (msiinfo) and
prints where every file goes, one "FOLDER\\FILE" line each, the folders of
the system given as on a 64-bit Windows machine:

   msi_tables.py layout X.msi [PREFIX-ROOT]
       PREFIX-ROOT given: the paths in a Wine prefix's drive_c instead
   msi_tables.py compare A.msi B.msi
       the same files to the same folders in both (a 32-bit and a 64-bit
       installer: Program Files and the system directory of each kind), each
       installer's components marked for its platform, and both upgrading
       alike: the same files kept once installed (the settings), the older
       product removed only after the new one is installed"""
import subprocess
import sys

# The standard folders of each kind, as a 64-bit program sees them; a 32-bit
# installer's ProgramFilesFolder and SystemFolder are the 32-bit ones.
STANDARD = {
    "ProgramFiles64Folder": "C:\\Program Files",
    "ProgramFilesFolder": "C:\\Program Files (x86)",
    "System64Folder": "C:\\windows\\system32",
    "SystemFolder": "C:\\windows\\syswow64",
    "ProgramMenuFolder": "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs",
}
# What stands for the same place in both kinds of installer.
SAME_PLACE = {"ProgramFiles64Folder": "<Program Files>", "ProgramFilesFolder": "<Program Files>",
              "System64Folder": "<system>", "SystemFolder": "<system>",
              "ProgramMenuFolder": "<menu>"}


def table(msi, name):
    text = subprocess.run(["msiinfo", "export", msi, name], check=True, capture_output=True,
                          text=True).stdout
    return [line.rstrip("\r").split("\t") for line in text.splitlines()[3:] if line]


def long_name(default_dir):
    # "short|long", and the target name before ":" when there is a source name
    name = default_dir.split(":")[0]
    return name.split("|")[-1]


def folders(msi, standard):
    parents = {row[0]: (row[1], long_name(row[2])) for row in table(msi, "Directory")}

    def resolve(ident):
        if ident in standard:
            return standard[ident]
        parent, name = parents[ident]
        if not parent:
            return ""
        base = resolve(parent)
        return base if name == "." else base + "\\" + name
    return {ident: resolve(ident) for ident in parents}


def layout(msi, standard, attribute=0):
    """Every file's place; with ATTRIBUTE, of the files whose components
    have that attribute bit."""
    where = folders(msi, standard)
    components = {row[0]: (row[2], int(row[3])) for row in table(msi, "Component")}
    return sorted(where[components[row[1]][0]] + "\\" + long_name(row[2])
                  for row in table(msi, "File")
                  if components[row[1]][1] & attribute == attribute)


NEVER_OVERWRITE = 128


def upgrade_problems(msi):
    """The older product goes after InstallFinalize, when the new files are
    there: removed before, it takes the settings with it."""
    sequence = {row[0]: int(row[2]) for row in table(msi, "InstallExecuteSequence")}
    if sequence.get("RemoveExistingProducts", 0) > sequence["InstallFinalize"]:
        return []
    return [f"{msi}: RemoveExistingProducts comes before InstallFinalize"]


def platform_problems(msi):
    """A 64-bit installer (Template x64) marks every component 64-bit
    (attribute 256), a 32-bit one (Intel) none."""
    info = subprocess.run(["msiinfo", "suminfo", msi], check=True, capture_output=True,
                          text=True).stdout
    template = next((line.split(":", 1)[1].strip() for line in info.splitlines()
                     if line.startswith("Template:")), "")
    wide = template.startswith("x64")
    if not wide and not template.startswith("Intel"):
        return [f"{msi}: platform {template!r}"]
    return [f"{msi}: component {row[0]} is {'not ' if wide else ''}marked 64-bit"
            for row in table(msi, "Component") if bool(int(row[3]) & 256) != wide]


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "layout":
        paths = layout(sys.argv[2], STANDARD)
        if len(sys.argv) == 4:
            paths = [sys.argv[3] + "/" + path[3:].replace("\\", "/") for path in paths]
        print("\n".join(paths))
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "compare":
        first, second = (set(layout(msi, SAME_PLACE)) for msi in sys.argv[2:])
        for path in sorted(first - second):
            print(f"only in {sys.argv[2]}: {path}")
        for path in sorted(second - first):
            print(f"only in {sys.argv[3]}: {path}")
        problems = [problem for msi in sys.argv[2:]
                    for problem in platform_problems(msi) + upgrade_problems(msi)]
        kept = [layout(msi, SAME_PLACE, NEVER_OVERWRITE) for msi in sys.argv[2:]]
        if kept[0] != kept[1] or not kept[0]:
            problems.append(f"files kept at an upgrade: {kept[0]} and {kept[1]}")
        print("\n".join(problems), end="\n" if problems else "")
        if first != second or not first or problems:
            return 1
        print(f"both installers put the same {len(first)} files in the same folders"
              f" and keep the same {len(kept[0])} at an upgrade")
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
