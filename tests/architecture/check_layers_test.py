#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The layer check on the tree as it is, and on scratch trees that each add
one include: the arrows the layer table forbids are reported, the ones it
allows are not."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_layers  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]

# (file, include, forbidden)
CASES = [
    ("cardlib/card/Sample.cpp", "security/Des.h", False),
    ("cardlib/card/Sample.cpp", "security/Primitives.h", False),
    ("cardlib/card/Sample.cpp", "security/Verification.h", True),
    ("cardlib/card/Sample.cpp", "security/Envelope.h", True),
    ("cardlib/card/Sample.cpp", "security/IssuerCheck.h", True),
    ("cardlib/card/Sample.cpp", "security/ClientLibrary.h", True),
    ("cardlib/card/Sample.cpp", "readers/Reader.h", True),
    ("cardlib/card/Sample.cpp", "frame/ApiContext.h", True),
    ("cardlib/readers/Sample.cpp", "card/CosCard.h", False),
    ("cardlib/readers/Sample.cpp", "security/Des.h", True),
    ("cardlib/security/Sample.cpp", "card/CosCard.h", True),
    ("cardlib/common/Sample.h", "platform/Pcsc.h", True),
    ("platform/Sample.cpp", "common/ErrorCodes.h", True),
    ("securemodule/Sample.cpp", "cardlib/common/ScopeExit.h", True),
    ("securemodule/Sample.cpp", "platform/ScopeExit.h", False),
    ("clientlib/Sample.cpp", "frame/PinBuffer.h", True),
    ("provider/Sample.cpp", "readers/Reader.h", True),
    ("provider/Sample.cpp", "common/ErrorCodes.h", True),
    ("tools/veska/Sample.cpp", "provider/Provider.h", True),
    ("tools/veska/Sample.cpp", "platform/Pcsc.h", False),
    ("netadapter/Sample.cpp", "provider/Provider.h", True),
    ("emulator/Sample.cpp", "testbench/Bench.h", True),
    ("emulator/Sample.cpp", "veska_version.h", False),
    ("cardlib/common/Sample.h", "veska_version.h", False),
]


class LayerCheck(unittest.TestCase):
    def test_the_tree_has_no_forbidden_arrow(self):
        self.assertEqual(check_layers.forbidden_arrows(ROOT), [])
        self.assertEqual(check_layers.folders_outside_the_table(ROOT), [])

    def test_each_arrow_is_judged_by_the_table(self):
        for file, include, forbidden in CASES:
            with self.subTest(f"{file} -> {include}"), tempfile.TemporaryDirectory() as scratch:
                root = Path(scratch)
                source = root / file
                source.parent.mkdir(parents=True)
                source.write_text(f'#include "{include}"\n')
                arrows = check_layers.forbidden_arrows(root)
                self.assertEqual(len(arrows), 1 if forbidden else 0, arrows)

    def test_a_folder_of_code_outside_the_table_is_named(self):
        with tempfile.TemporaryDirectory() as scratch:
            root = Path(scratch)
            (root / "plugins").mkdir()
            (root / "plugins" / "Plugin.cpp").write_text("int x;\n")
            (root / "tests" / "plugins").mkdir(parents=True)
            (root / "tests" / "plugins" / "PluginTest.cpp").write_text("int y;\n")
            self.assertEqual(check_layers.folders_outside_the_table(root), ["plugins"])


if __name__ == "__main__":
    unittest.main()
