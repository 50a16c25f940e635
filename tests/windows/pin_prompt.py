#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Types a PIN at a program's console prompt through a pseudo-terminal (under
Wine: the console of the program) and checks that the program asked for it,
said it was verified and never echoed it.

   pin_prompt.py PIN COMMAND..."""
import os
import pty
import re
import select
import sys
import time
import tty


def shown_text(raw):
    """What the terminal shows, without the control sequences of Wine's console
    (which moves the cursor on for a space)."""
    spaced = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or b"1"), raw)
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", spaced)


def read_for(fd, seconds, until=None, pid=None):
    """What the terminal shows within the time, or until the text appears or
    the program ends (the terminal may stay open after it: Wine's server
    keeps it)."""
    seen = b""
    end = time.time() + seconds
    while time.time() < end and (until is None or until not in shown_text(seen)):
        if pid is not None and os.waitpid(pid, os.WNOHANG)[0] == pid:
            return seen + read_for(fd, 0.5)[0], True
        ready, _, _ = select.select([fd], [], [], 0.2)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    return seen, False


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    pin, command = sys.argv[1].encode(), sys.argv[2:]
    pid, fd = pty.fork()
    if pid == 0:
        # Raw from the start, so that no echo comes from the terminal itself
        # before Wine's console takes it over: what is echoed, the console did.
        tty.setraw(0)
        os.execvp(command[0], command)
    shown, ended = read_for(fd, 60, until=b"PIN", pid=pid)
    if b"PIN" not in shown or ended:
        if not ended:
            os.kill(pid, 9)
        sys.exit(f"pin_prompt: no PIN prompt; the terminal showed {shown!r}")
    os.write(fd, pin + b"\r")
    # Under a terminal Wine may keep the program's process until its console
    # goes: the answer is what counts.
    more, ended = read_for(fd, 60, until=b"verified: true", pid=pid)
    shown += more
    if not ended:
        os.kill(pid, 9)
    text = shown_text(shown)
    problems = []
    if b"verified: true" not in text:
        problems.append("no 'verified: true' line")
    if pin in text:
        problems.append("the PIN was echoed")
    if problems:
        sys.exit(f"pin_prompt: {', '.join(problems)}; the terminal showed {shown!r}")
    print("the PIN was typed at the prompt without echo and accepted")


if __name__ == "__main__":
    main()
