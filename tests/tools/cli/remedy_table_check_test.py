#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The remedy table generator's checks, on copies of the real tables with one
line changed each: a library code without a row, a row for no code and a
malformed row are refused (exit 2) by name; the unchanged copies pass, and a
stale table is exit 1."""

import sys
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(ROOT / "tests" / "support"))
from generator_faults import GeneratorFaults  # noqa: E402

GENERATOR = ROOT / "tools" / "gen_error_remedies.py"
SOURCES = {"tsv": ROOT / "tools" / "veska" / "error_remedies.tsv",
           "messages": ROOT / "cardlib" / "frame" / "error_messages.tsv",
           "provider-messages": ROOT / "provider" / "provider_messages.tsv"}

# (what is changed, file, old text, new text, fragment of the message)
CASES = [
    ("a card access code without a row", "messages", "51720\tkCardNotInitialised\tC\t",
     "51730\tkCardNotInitialised2\tC\t卡片未初始化\n51720\tkCardNotInitialised\tC\t",
     "code 51730: no row"),
    ("a provider code without a row", "provider-messages", "54130\t",
     "54140\tkOther\t未知\n54130\t", "code 54140: no row"),
    ("no row for other codes", "tsv", "default\t", "#default\t", "code default: no row"),
    ("a row for a code no library returns", "tsv", "54130\t",
     "54140\tsomething\tdo this\n54130\t", "(code 54140): no library returns it"),
    ("a duplicate row", "tsv", "51580\t", "51580\tx\ty\n51580\t", "duplicate of line"),
    ("a row without its remedy", "tsv", "\tthe certificate has expired\tHave",
     "\tthe certificate has expired\t\tHave", "expected 3 non-empty tab-separated fields"),
    ("an empty remedy", "tsv", "\tno error\tNothing to do.", "\tno error\t ",
     "expected 3 non-empty tab-separated fields"),
    ("a code that is no number", "tsv", "51580\t", "5158O\t", "is not a number"),
    ("English that is not ASCII", "tsv", "\tno error\t", "\tno érror\t", "are ASCII"),
]


class RemedyTableCheck(GeneratorFaults, unittest.TestCase):
    GENERATOR = GENERATOR
    SOURCES = SOURCES
    OUTPUTS = ("out",)
    CASES = CASES


if __name__ == "__main__":
    unittest.main()
