#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks how every export of the i686 DLLs returns: the disassembly of each
export, from its entry in the export table to the end of its function (and
on through every direct jump that leaves it: a tail call, its cold part),
must return only with the instruction its calling convention needs. A .def
entry "name@N" is __stdcall, whose callee pops its N argument bytes
("ret $N"; plain "ret" for N = 0); a plain "name" is cdecl ("ret"). The
export tables and the argument sizes themselves are checked by
check-windows-exports.sh and check-stdcall-sizes.sh.

    check-stdcall-returns.py [build-win32]
    check-stdcall-returns.py --dll DLL DEF     one DLL against its .def
"""
import re
import subprocess
import sys
from bisect import bisect_right
from pathlib import Path

OBJDUMP = "i686-w64-mingw32-objdump"
NM = "i686-w64-mingw32-nm"

INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$")
DIRECT_TARGET = re.compile(r"^([0-9a-f]+)\s+<")
RETURN_BYTES = re.compile(r"^\$0x([0-9a-f]+)$")


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def def_entries(def_file):
    """{exported name: argument bytes, None for cdecl} of a .def file."""
    entries = {}
    for line in Path(def_file).read_text().splitlines():
        words = line.split(";", 1)[0].split()
        if not words or words[0] == "EXPORTS":
            continue
        name, _, size = words[0].partition("@")
        entries[name] = int(size) if size else None
    return entries


def export_addresses(dll):
    """{exported name: virtual address} from the DLL's export table."""
    text = run(OBJDUMP, "-p", dll)
    base = int(re.search(r"^ImageBase\s+([0-9a-f]+)", text, re.M).group(1), 16)
    rvas = {int(index): int(rva, 16)
            for index, rva in re.findall(r"^\s*\[\s*(\d+)\] \+base\[\s*\d+\] ([0-9a-f]+) Export RVA",
                                         text, re.M)}
    names = text.split("[Ordinal/Name Pointer] Table", 1)[1].split("\n\n", 1)[0]
    return {name: base + rvas[int(index)]
            for index, name in re.findall(r"^\s*\[\s*(\d+)\] (\S+)$", names, re.M)}


class Symbols:
    """The DLL's code symbols in address order: where each function ends."""

    def __init__(self, dll):
        self.addresses, self.names = [], {}
        for line in run(NM, "-n", dll).splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[1] in "Tt":
                address = int(parts[0], 16)
                if not self.addresses or self.addresses[-1] != address:
                    self.addresses.append(address)
                self.names.setdefault(parts[2], address)

    def end_after(self, address):
        """The address of the next symbol after `address` (None: no symbol)."""
        at = bisect_right(self.addresses, address)
        return self.addresses[at] if at < len(self.addresses) else None

    def name_at(self, address):
        return next((name for name, at in self.names.items() if at == address), None)


def disassemble(dll, start, stop):
    """[(address, mnemonic, operands)] of the code from start to stop."""
    text = run(OBJDUMP, "-d", "--no-show-raw-insn", f"--start-address={start:#x}",
               f"--stop-address={stop:#x}", dll)
    instructions = []
    for line in text.splitlines():
        match = INSTRUCTION.match(line)
        if match:
            instructions.append((int(match.group(1), 16), match.group(2), match.group(3)))
    return instructions


def returns_of(dll, symbols, entry):
    """Every return instruction reachable from `entry` without a call, with
    the place it was found: the function at entry, its cold part, and the
    code that direct jumps leaving them reach."""
    starts = [entry]
    name = symbols.name_at(entry)
    if name is not None and name + ".cold" in symbols.names:
        starts.append(symbols.names[name + ".cold"])
    seen, found = [], {}
    while starts:
        start = starts.pop()
        if any(low <= start < high for low, high in seen):
            continue
        stop = symbols.end_after(start)
        if stop is None:
            return None
        seen.append((start, stop))
        for address, mnemonic, operands in disassemble(dll, start, stop):
            if mnemonic.startswith("ret"):
                found[address] = operands
            elif mnemonic.startswith("j"):
                target = DIRECT_TARGET.match(operands)
                if target and not start <= int(target.group(1), 16) < stop:
                    starts.append(int(target.group(1), 16))
    return sorted(found.items())


def popped_bytes(operands):
    """The argument bytes a return pops: 0 for plain "ret"."""
    match = RETURN_BYTES.match(operands.strip())
    if match:
        return int(match.group(1), 16)
    return 0 if not operands.strip() else -1


def check_dll(dll, def_file):
    """Problems found, one text each; an empty list when all is right."""
    if not Path(dll).is_file():
        return [f"{dll}: not built"]
    symbols = Symbols(dll)
    addresses = export_addresses(dll)
    problems = []
    for name, size in def_entries(def_file).items():
        if name not in addresses:
            problems.append(f"{name}: not exported")
            continue
        expected = size or 0
        found = returns_of(dll, symbols, addresses[name])
        if not found:
            problems.append(f"{name}: no return found (a stripped DLL?)")
            continue
        convention = f"ret ${expected}" if size else "plain ret (cdecl)"
        for address, operands in found:
            if popped_bytes(operands) != expected:
                problems.append(f"{name}: ret {operands.strip()} at {address:#x}, needs {convention}")
    return problems


def report(label, dll, def_file):
    problems = check_dll(dll, def_file)
    if problems:
        print(f"FAIL {label}:")
        for problem in problems:
            print(f"       {problem}")
        return False
    print(f"ok   {label}: {len(def_entries(def_file))} exports return as their convention needs")
    return True


def main(argv):
    root = Path(__file__).resolve().parent.parent
    if len(argv) == 3 and argv[0] == "--dll":
        return 0 if report(Path(argv[1]).name, argv[1], argv[2]) else 1
    build = Path(argv[0]) if argv else root / "build-win32"
    generated = build / "clientlib" / "generated"
    simulated = build / "simdriver" / "simdriver-normal.def"
    checks = [
        ("bin/vkVeskaApp.dll", root / "cardlib" / "vkVeskaApp.def"),
        ("bin/TKV.dll", root / "provider" / "TKV.def"),
        ("bin/TKVC.dll", root / "netadapter" / "TKVC.def"),
        ("bin/MirexSecure.dll", root / "securemodule" / "MirexSecure.def"),
        ("bin/veska-pkcs11.dll", root / "pkcs11" / "veska-pkcs11.def"),
        ("lib/veska/cpucard_client.dll", generated / "cpucard_client.def"),
        ("lib/veska/cpucard_clientpcsc.dll", generated / "cpucard_client.def"),
        ("lib/veska/cpucard_client1.dll", generated / "cpucard_client1.def"),
        ("lib/veska/cpucard_client1pcsc.dll", generated / "cpucard_client1.def"),
        ("lib/veska/cpucard.dll", simulated),
        ("lib/veska/usbcrw.dll", simulated),
        ("lib/veska/VeskaReader.dll", simulated),
    ]
    failures = sum(not report(Path(dll).name, build / dll, def_file) for dll, def_file in checks)
    if failures:
        print(f"{failures} DLL(s) with exports that return wrongly")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
