#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Reads back the version resource of every DLL and program of a Windows build
and checks it against the version the build was configured with.

  check-version-resources.py <build dir> [objdump]

The fixed part must hold major,minor,patch,commits for both the file and
the product; the strings must name the full version, the product and the
company, the licence and a description of the file.
"""
import pathlib
import re
import struct
import subprocess
import sys

FIXED_SIGNATURE = b"\xbd\x04\xef\xfe"
FIELDS = ("CompanyName", "FileDescription", "FileVersion", "LegalCopyright",
          "OriginalFilename", "ProductName", "ProductVersion")


def configured_version(build):
    header = (build / "generated" / "veska_version.h").read_text()
    full = re.search(r'#define VESKA_VERSION_FULL "([^"]+)"', header).group(1)
    release = re.search(r'#define VESKA_VERSION "([^"]+)"', header).group(1)
    commits = re.search(r"~dev\+(\d+)\.", full)
    numbers = [int(part) for part in release.split(".")] + [int(commits.group(1)) if commits else 0]
    return full, numbers


def resource_bytes(objdump, path):
    dump = subprocess.run([objdump, "-s", "-j", ".rsrc", str(path)], capture_output=True,
                          text=True, check=True).stdout
    data = bytearray()
    for line in dump.splitlines():
        match = re.match(r"^ [0-9a-f]+ ((?:[0-9a-f]{2,8} ){1,4})", line + " ")
        if match:
            data += bytes.fromhex("".join(match.group(1).split()))
    return bytes(data)


def fixed_numbers(data):
    at = data.find(FIXED_SIGNATURE)
    if at < 0:
        return None
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", data, at + 8)
    split = lambda ms, ls: [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
    return split(file_ms, file_ls), split(product_ms, product_ls)


def strings(data):
    text = data[data.find(FIXED_SIGNATURE) & ~1:].decode("utf-16-le", errors="replace")
    return {key: match.group(1) for key in FIELDS
            for match in [re.search(key + "\0+([^\0]+)\0", text)] if match}


def problems(path, data, full, numbers):
    fixed = fixed_numbers(data)
    if fixed is None:
        return ["no version resource"]
    found = []
    if fixed != (numbers, numbers):
        found.append(f"fixed versions {fixed}, expected {numbers}")
    values = strings(data)
    expected = {"CompanyName": "Veska", "ProductName": "Veska", "LegalCopyright": "Apache-2.0",
                "FileVersion": full, "ProductVersion": full, "OriginalFilename": path.name}
    for key, value in expected.items():
        if values.get(key) != value:
            found.append(f"{key} is {values.get(key)!r}, expected {value!r}")
    if not values.get("FileDescription"):
        found.append("no FileDescription")
    return found


def main():
    build = pathlib.Path(sys.argv[1])
    objdump = sys.argv[2] if len(sys.argv) > 2 else "i686-w64-mingw32-objdump"
    full, numbers = configured_version(build)
    # The shipped programs; the C sample for callers is not one.
    programs = [build / "bin" / name for name in ("TestTKVWin.exe", "veska.exe")]
    files = sorted(list((build / "bin").glob("*.dll")) + [path for path in programs if path.exists()]
                   + list((build / "lib" / "veska").rglob("*.dll")))
    failed = 0
    for path in files:
        for problem in problems(path, resource_bytes(objdump, path), full, numbers):
            print(f"{path.relative_to(build)}: {problem}")
            failed = 1
    if not files:
        print(f"{build}: no DLL or program to check")
        return 1
    print(f"{len(files)} files carry version {full} ({','.join(map(str, numbers))})")
    return failed


if __name__ == "__main__":
    sys.exit(main())
