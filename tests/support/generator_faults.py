# SPDX-License-Identifier: Apache-2.0
"""A table generator run on copies of its real sources, each case with one
line of one copy changed: the unchanged copies pass, every fault is refused
(exit 2) with a message that names it.

A test class derives from GeneratorFaults and unittest.TestCase and sets
GENERATOR (the script), SOURCES ({option name without "--": real file}),
OUTPUTS (the output options) and CASES ((what, source, old, new, fragment)).
"""

import subprocess
import sys
import tempfile
from pathlib import Path


class GeneratorFaults:
    GENERATOR = None
    SOURCES = {}
    OUTPUTS = ()
    CASES = ()

    def run_with(self, which=None, old=None, new=None, check=False):
        with tempfile.TemporaryDirectory() as scratch:
            folder = Path(scratch)
            command = [sys.executable, str(self.GENERATOR)]
            for option, real in self.SOURCES.items():
                copy = folder / real.name
                text = real.read_text(encoding="utf-8")
                if option == which:
                    self.assertIn(old, text)
                    text = text.replace(old, new, 1)
                copy.write_text(text, encoding="utf-8")
                command += [f"--{option}", str(copy)]
            for option in self.OUTPUTS:
                command += [f"--{option}", str(folder / f"{option}.inc")]
            return subprocess.run(command + (["--check"] if check else []), capture_output=True,
                                  text=True, encoding="utf-8", check=False)

    def test_the_tree_as_it_is_passes(self):
        result = self.run_with()
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_each_fault_is_refused_by_name(self):
        for what, which, old, new, fragment in self.CASES:
            with self.subTest(what):
                result = self.run_with(which, old, new)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(fragment, result.stderr)

    # --check with no output written yet: the table is out of date, not a fault.
    def test_a_missing_table_is_stale(self):
        result = self.run_with(check=True)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("out of date", result.stderr)
