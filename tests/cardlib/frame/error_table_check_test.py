#!/usr/bin/env python3
"""The message table generator's check of ErrorCodes.h against the table.

Each case changes one line of a copy of the real table or header and expects
the generator to refuse it (exit 2) with a message that names the fault; the
unchanged copies pass.
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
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


def run_generator(tsv, header, out):
    return subprocess.run(
        [sys.executable, str(GENERATOR), "--tsv", str(tsv), "--header", str(header),
         "--out", str(out)],
        capture_output=True, text=True, encoding="utf-8", check=False)


class HeaderCheck(unittest.TestCase):
    def run_with(self, which=None, old=None, new=None):
        with tempfile.TemporaryDirectory() as folder:
            files = {"tsv": Path(folder) / "table.tsv", "header": Path(folder) / "ErrorCodes.h"}
            files["tsv"].write_text(TSV.read_text(encoding="utf-8"), encoding="utf-8")
            files["header"].write_text(HEADER.read_text(encoding="utf-8"), encoding="utf-8")
            if which is not None:
                text = files[which].read_text(encoding="utf-8")
                self.assertIn(old, text)
                files[which].write_text(text.replace(old, new, 1), encoding="utf-8")
            return run_generator(files["tsv"], files["header"], Path(folder) / "out.inc")

    def test_the_tree_as_it_is_passes(self):
        result = self.run_with()
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_each_fault_is_refused_by_name(self):
        for what, which, old, new, fragment in CASES:
            with self.subTest(what):
                result = self.run_with(which, old, new)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(fragment, result.stderr)


if __name__ == "__main__":
    unittest.main()
