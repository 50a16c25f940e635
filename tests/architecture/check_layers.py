#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Reads every #include "..." of the shipped code and of our stand-ins and
fails on an arrow the layer table forbids (docs/design-notes.md, "Layers").

    check_layers.py [ROOT]    prints each forbidden arrow and each folder of
                              code the table does not name; exit 1 if any

An include names its target by folder ("card/CosCard.h", "platform/Pcsc.h",
"cardlib/common/ErrorCodes.h") or by bare file name: a file of the same
folder, else a public header of include/.
"""

import re
import sys
from pathlib import Path

# Each folder of code and the folders its includes may reach. "include" is
# the public headers; "security primitives" the byte-level primitives of
# cardlib/security (PRIMITIVES), the only part of it the card layer uses.
ALLOWED = {
    "platform": {"platform"},
    "cardlib/common": set(),
    "cardlib/card": {"cardlib/card", "cardlib/common", "platform", "security primitives"},
    "cardlib/security": {"cardlib/security", "cardlib/common", "platform", "include"},
    # The reader types and states are the public header's numbers.
    "cardlib/readers": {"cardlib/readers", "cardlib/card", "cardlib/common", "platform",
                        "include"},
    "cardlib/frame": {"cardlib/frame", "cardlib/readers", "cardlib/card", "cardlib/security",
                      "cardlib/common", "platform", "include"},
    "clientlib": {"clientlib", "cardlib/readers", "cardlib/card", "cardlib/security",
                  "cardlib/common", "platform", "include"},
    # The PKCS#11 module stands on the card layer itself (its slots do not
    # fit the exports' one current card).
    "pkcs11": {"pkcs11", "cardlib/readers", "cardlib/card", "cardlib/common",
               "security primitives", "platform", "include"},
    # The provider reaches the card access library through its exports only.
    "provider": {"provider", "platform", "include"},
    "netadapter": {"netadapter", "platform", "include"},
    "securemodule": {"securemodule", "platform", "include"},
    "testconsole": {"testconsole", "platform", "include"},
    "testconsole/wx": {"testconsole/wx", "testconsole", "platform", "include"},
    "testconsole/win": {"testconsole/win", "testconsole", "platform", "include"},
    # The provider's message texts are a table generated into the tool's own
    # folder.
    "tools/veska": {"tools/veska", "platform", "include"},
    "emulator": {"emulator", "platform"},
    "emulator/vpcd": {"emulator/vpcd", "emulator", "platform"},
    "simdriver": {"simdriver", "emulator", "platform"},
    "testbench": {"testbench", "platform"},
    "tools/demo": {"tools/demo", "testbench", "platform", "include"},
    # The fixtures name the certificate items as the public header does.
    "tools/fixtures": {"tools/fixtures", "platform", "include"},
    "tools/soak": {"tools/soak", "testbench", "platform", "include"},
    # The samples for callers use the public headers alone, as a caller does.
    "samples": {"samples", "include"},
}
PRIMITIVES = {"Base64.h", "Des.h", "Digest.h", "Pem.h", "RsaBlock.h", "Primitives.h",
              "FetchedAlgorithm.h"}
# Folder prefixes an include may start with, and the folder each names.
CARDLIB_PARTS = ("card", "common", "frame", "readers", "security")
TOP_FOLDERS = ("platform", "provider", "netadapter", "securemodule", "testconsole", "emulator",
               "simdriver", "testbench", "clientlib", "tools")
# Headers the build writes for every layer (cmake/Version.cmake): any folder
# may include them.
GENERATED = {"veska_version.h"}
SOURCE = re.compile(r"\.(h|hpp|c|cpp|inc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def target_of(include, folder, root):
    """The folder (or "include", "security primitives", "generated") an include reaches."""
    parts = include.split("/")
    if include in GENERATED:
        return "generated"
    if len(parts) == 1:
        return folder if (root / folder / include).exists() else "include"
    if parts[0] == "cardlib" and len(parts) > 2:
        parts = parts[1:]
    if parts[0] == "security" and parts[-1] in PRIMITIVES:
        return "security primitives"
    if parts[0] in CARDLIB_PARTS:
        return "cardlib/" + parts[0]
    if parts[0] in TOP_FOLDERS:
        nested = "/".join(parts[:2])
        return nested if nested in ALLOWED else parts[0]
    return "unknown:" + include


def forbidden_arrows(root):
    arrows = []
    for folder, allowed in sorted(ALLOWED.items()):
        reachable = set(allowed) | {"generated"}
        if "cardlib/security" in allowed:
            reachable.add("security primitives")
        for path in sorted((root / folder).glob("*")):
            if not path.is_file() or not SOURCE.search(path.name):
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for include in INCLUDE.findall(text):
                target = target_of(include, folder, root)
                if target not in reachable:
                    arrows.append(f"{path.relative_to(root)}: {include} ({folder} -> {target})")
    return arrows


# Folders that hold no layer of the libraries: tests, benchmarks, fuzz
# targets, build trees and files that are not code.
NOT_LAYERS = ("tests", "benchmarks", "fuzz", "include", "cmake", "docs", "packaging", "scripts")


def folders_outside_the_table(root):
    """Folders holding code that the table does not name."""
    missing = []
    for path in sorted(root.glob("**/*")):
        if not path.is_file() or not SOURCE.search(path.name):
            continue
        folder = path.parent.relative_to(root).as_posix()
        top = folder.split("/")[0]
        if top in NOT_LAYERS or top.startswith(("build", ".")) or folder == ".":
            continue
        if folder not in ALLOWED and folder not in missing:
            missing.append(folder)
    return missing


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    faults = forbidden_arrows(root) + [
        f"{folder}: not in the layer table" for folder in folders_outside_the_table(root)]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
