#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the GBK form of every character of the Basic Multilingual Plane,
from Python's own codec: the reference the Windows test programs compare the
libraries' GBK texts with (glibc's iconv is not there). Two bytes per
character, big-endian: the GBK bytes, 00xx for a one-byte form, 0000 for
none."""
import sys

table = bytearray(2 * 0x10000)
for code in range(1, 0x10000):
    if 0xD800 <= code <= 0xDFFF:
        continue
    try:
        encoded = chr(code).encode("gbk")
    except UnicodeEncodeError:
        continue
    value = encoded[0] if len(encoded) == 1 else (encoded[0] << 8) | encoded[1]
    table[2 * code] = value >> 8
    table[2 * code + 1] = value & 0xFF
with open(sys.argv[1], "wb") as out:
    out.write(table)
