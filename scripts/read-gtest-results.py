#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Reads GoogleTest XML result files and says what they hold: a program
passes when its file exists, ran at least one test, and has no failure or
error. Exit status 1 otherwise.

    read-gtest-results.py NAME=FILE...
"""
import sys
import xml.etree.ElementTree as ElementTree


def summary(path):
    root = ElementTree.parse(path).getroot()
    counts = {key: int(root.get(key, "0")) for key in ("tests", "failures", "errors", "disabled")}
    skipped = sum(1 for case in root.iter("testcase") if case.find("skipped") is not None)
    failed = [f"{case.get('classname')}.{case.get('name')}"
              for case in root.iter("testcase") if case.find("failure") is not None]
    return counts, skipped, failed


status = 0
for argument in sys.argv[1:]:
    name, path = argument.split("=", 1)
    try:
        counts, skipped, failed = summary(path)
    except (OSError, ElementTree.ParseError) as error:
        print(f"FAIL {name}: no readable results ({error})")
        status = 1
        continue
    line = (f"{name}: {counts['tests']} tests, {counts['failures']} failed, "
            f"{counts['errors']} errors, {skipped} skipped")
    if counts["tests"] == 0 or counts["failures"] or counts["errors"]:
        print("FAIL " + line)
        for test in failed:
            print("       " + test)
        status = 1
    else:
        print("ok   " + line)
sys.exit(status)
