#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The message table generator's check of ErrorCodes.h against the table.

Each case changes one line of a copy of the real table or header and expects
the generator to refuse it (exit 2) with a message that names the fault; the
unchanged copies pass.
"""

import sys
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(ROOT / "tests" / "support"))
from generator_faults import GeneratorFaults  # noqa: E402

GENERATOR = ROOT / "tools" / "gen_error_messages.py"
TSV = ROOT / "cardlib" / "frame" / "error_messages.tsv"
HEADER = ROOT / "cardlib" / "common" / "ErrorCodes.h"

# (what is changed, file, old text, new text, fragment of the message)
CASES = [
    ("a comment that no longer repeats the text", "header",
     '// "读卡器中无卡"', '// "读卡器无卡"', 'comment "读卡器无卡"'),
    ("a constant without comment", "header",
     "kDesNoPadding = 50610;       // no message of its own", "kDesNoPadding = 50610;",
     "must be its text in quotes"),
    ("a constant marked without message that has a row", "header",
     '// "初始化PCSC读卡器失败"', "// no message of its own", "marked 'no message of its own'"),
    ("a constant renamed in the header", "header",
     "kPcscInit = 50120;", "kPcscStart = 50120;", "no constant kPcscInit = 50120"),
    ("a row naming another code's constant", "tsv",
     "50130\tkNoCard\t", "50130\tkPcscInit\t", "no constant kPcscInit = 50130"),
    ("a row with a name that is no constant", "tsv",
     "50130\tkNoCard\t", "50130\tkNoCardInReader\t", "no constant kNoCardInReader"),
    ("a row without its name column", "tsv",
     "50130\tkNoCard\t", "50130\t", "expected 4 tab-separated fields"),
]


class HeaderCheck(GeneratorFaults, unittest.TestCase):
    GENERATOR = GENERATOR
    SOURCES = {"tsv": TSV, "header": HEADER}
    OUTPUTS = ("out",)
    CASES = CASES


if __name__ == "__main__":
    unittest.main()
