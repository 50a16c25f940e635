# SPDX-License-Identifier: Apache-2.0
"""The manual pages are built and speak of everything their program offers.

Fails when scdoc was not found at configure time (the pages would be missing
from the packages), when a page does not render without warnings, or when a
command or long option the program reports on its help pages is missing from
its manual page.

usage: man_pages_test.py SCDOC MAN_DIR VESKA VESKA_CARD_EMU
"""
import os
import re
import subprocess
import sys

from help_pages import command_tree


def help_words(program):
    """The commands and long options of the program's help pages."""
    words = set()
    for path, _, options in command_tree(program):
        words |= options
        if path:
            words.add(" ".join(path))
    return words


def rendered(page):
    result = subprocess.run(["man", "--warnings", "-l", "-P", "cat", page], capture_output=True,
                            text=True, env={**os.environ, "MANWIDTH": "200", "LC_ALL": "C.UTF-8"})
    if result.returncode != 0 or result.stderr.strip():
        sys.exit(f"{page} does not render cleanly: {result.stderr}")
    # Hyphens come out as U+2010 and words may be hyphenated across lines.
    return re.sub(r"\s+", " ", result.stdout.replace("\u2010", "-"))


def main():
    scdoc, man_dir, veska, emulator = sys.argv[1:5]
    if not os.path.isfile(scdoc):
        sys.exit("scdoc was not found when the build was configured, so the manual pages were "
                 "not built: install scdoc (scripts/setup.sh) and configure again")
    faults = []
    for program, page in ((veska, "veska.1"), (emulator, "veska-card-emu.1")):
        text = rendered(os.path.join(man_dir, page))
        for word in sorted(help_words(program)):
            if word not in text:
                faults.append(f"{page} does not mention {word}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
