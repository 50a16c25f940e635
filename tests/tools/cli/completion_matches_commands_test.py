# SPDX-License-Identifier: Apache-2.0
"""The bash completion offers exactly the commands and options veska reports.

Asks veska for its command tree (the Subcommands and Options of every help
page), then runs the completion function in bash for each command and
compares what it offers: a command or option added to the tool and not to
the completion, or left in the completion after it went, fails here.

usage: completion_matches_commands_test.py VESKA COMPLETION_FILE
"""
import subprocess
import sys

from help_pages import command_tree

# The options veska takes after any command (they pass through to the top).
GLOBAL_OPTIONS = {"--json", "--verbose"}

# bash-completion's helpers, as far as the completion uses them.
STUBS = r"""
_init_completion() {
    words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD
    cur=${words[cword]}; prev=${words[cword-1]}
}
_filedir() { :; }
"""


def offered(completion, words):
    """What the completion offers for the last word of the command line."""
    line = " ".join(["veska", *words])
    script = (STUBS + f"source {completion}\n"
              f"COMP_WORDS=(veska {' '.join(words)}); COMP_CWORD={len(words)}\n"
              "_veska; printf '%s\\n' \"${COMPREPLY[@]}\"\n")
    result = subprocess.run(["bash", "-c", script], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"completion failed for {line!r}: {result.stderr}")
    return {word for word in result.stdout.split("\n") if word}


def main():
    veska, completion = sys.argv[1:3]
    faults = []
    for path, subcommands, options in command_tree(veska):
        if path:
            options |= GLOBAL_OPTIONS
        if not subcommands:
            checks = [(list(path) + ["-"], options)]
        elif path:
            checks = [(list(path) + [""], subcommands)]
        else:  # the first word: a command or one of the tool's options
            checks = [([""], subcommands | options), (["help", ""], subcommands - {"help"})]
        for words, expected in checks:
            prefix = words[-1]
            expected = {w for w in expected if w.startswith(prefix)}
            got = offered(completion, words)
            if got != expected:
                faults.append(f"veska {' '.join(words)}<TAB>: the tool has "
                              f"{sorted(expected - got)} the completion lacks, the completion "
                              f"offers {sorted(got - expected)} the tool lacks")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
