#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The provider message generator's checks, on copies of the real table and
header with one line changed each: every fault is refused (exit 2) with a
message naming it; the unchanged copies pass, and a stale table is exit 1."""

import sys
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "support"))
from generator_faults import GeneratorFaults  # noqa: E402

GENERATOR = ROOT / "tools" / "gen_provider_messages.py"
SOURCES = {"tsv": ROOT / "provider" / "provider_messages.tsv",
           "header": ROOT / "provider" / "ProviderCodes.h"}

# (what is changed, file, old text, new text, fragment of the message)
CASES = [
    ("a row naming another code's constant", "tsv",
     "54020\tkBadArgument\t", "54020\tkNotSupported\t", "no constant kNotSupported = 54020"),
    ("a constant renamed in the header", "header",
     "kPinNotVerified = 54120;", "kPinUnverified = 54120;", "no constant kPinNotVerified"),
    ("a provider code without a row", "header",
     "inline constexpr int kBadArgument", "inline constexpr int kNewCode = 54140;\n"
     "inline constexpr int kBadArgument", "(kNewCode): no row"),
    ("a duplicate row", "tsv", "54060\tkCardNotOpened\t未打开卡",
     "54060\tkCardNotOpened\t未打开卡\n54060\tkCardNotOpened\t未打开卡", "duplicate of line"),
    ("a text longer than 15 GBK bytes", "tsv", "未验证密码!", "尚未验证用户的密码!",
     "1 to 15 GBK bytes"),
    ("a text outside GBK", "tsv", "未打开卡", "未打开卡\u20ac", "not representable in GBK"),
    ("a row without its name column", "tsv", "54060\tkCardNotOpened\t", "54060\t",
     "expected 3 tab-separated fields"),
]


class MessageTableCheck(GeneratorFaults, unittest.TestCase):
    GENERATOR = GENERATOR
    SOURCES = SOURCES
    OUTPUTS = ("provider-out", "veska-out")
    CASES = CASES


if __name__ == "__main__":
    unittest.main()
