# SPDX-License-Identifier: Apache-2.0
"""The command tree of a program as its CLI11 help pages show it."""
import re
import subprocess


def sections(program, path=()):
    """The first word of each entry of every section ("Options", "Subcommands")
    of the help page of the command at path."""
    page = subprocess.run([program, *path, "--help"], capture_output=True, text=True,
                          check=True).stdout
    found, current = {}, None
    for line in page.splitlines():
        heading = re.fullmatch(r"(\w[\w ]*):", line)
        if heading:
            current = found.setdefault(heading.group(1), [])
        elif line.startswith("  ") and current is not None and line[2] != " ":
            current.append(line.split()[0])
        elif not line.strip():
            current = None
    return found


def command_tree(program, path=()):
    """Yields (path, subcommands, long options) for the program and every
    command below it but help."""
    page = sections(program, path)
    subcommands = set(page.get("Subcommands", []))
    options = {name for names in page.get("Options", []) for name in names.split(",")
               if name.startswith("--")}
    yield path, subcommands, options
    for command in sorted(subcommands - {"help"}):
        yield from command_tree(program, path + (command,))
