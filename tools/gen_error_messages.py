#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Generate cardlib/frame/ErrorMessageTable.inc from cardlib/frame/error_messages.tsv.

The table also names each code: its constant in cardlib/common/ErrorCodes.h,
whose comment repeats the text. Both are checked against the table on every
run: a row's name must be the constant of its code, a constant's quoted
comment must be its row's text, and a constant marked "no message of its
own" must have no row.

The message texts of the card access library cross its interface as GBK
(code page 936). They are kept readable in a UTF-8 table and turned into C++
string literals of GBK bytes here, so that the build needs neither Python nor a
run-time conversion. The generated file is kept in the tree.

Usage:
    python3 tools/gen_error_messages.py            # rewrite the .inc
    python3 tools/gen_error_messages.py --check    # exit 1 if the .inc is stale
(a table or header fault is exit 2 either way)
"""

import argparse
import re
import sys
from dataclasses import dataclass
from pathlib import Path

REPO_ROOT = Path(__file__).resolve().parent.parent
DEFAULT_TSV = REPO_ROOT / "cardlib" / "frame" / "error_messages.tsv"
DEFAULT_INC = REPO_ROOT / "cardlib" / "frame" / "ErrorMessageTable.inc"
DEFAULT_HEADER = REPO_ROOT / "cardlib" / "common" / "ErrorCodes.h"
NO_MESSAGE = "no message of its own"
# Constants of the header that are no result code.
NOT_CODES = {"kMaxRetryCount"}

ENCODING = "gbk"
DEFAULT_CODE = "default"
DEFAULT_TABLE = "*"
COUNT_FORMAT = "%d"

# Code range of each table, as (lowest, highest) inclusive; the tables meet
# without gaps. Negative codes read unsigned fall into table D and never have
# a row of their own.
TABLE_RANGES = {
    "A": (0, 50499),
    "B": (50500, 50999),
    "C": (51000, 52999),
    "D": (53000, 2**31 - 1),
}
# Only table C rows are looked up by base code and may print the count.
COUNT_TABLE = "C"


class TableError(Exception):
    pass


@dataclass
class Row:
    line: int
    code: int
    name: str
    table: str
    text: str


def parse_tsv(path):
    """Returns (rows, default_text) from the UTF-8 source table."""
    rows = []
    default_text = None
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        if not raw.strip() or raw.startswith("#"):
            continue
        fields = raw.split("\t")
        if len(fields) != 4:
            raise TableError(f"{path}:{number}: expected 4 tab-separated fields")
        code, name, table, text = fields
        if code == DEFAULT_CODE:
            if table != DEFAULT_TABLE or default_text is not None:
                raise TableError(f"{path}:{number}: one '{DEFAULT_CODE}\t{DEFAULT_TABLE}' row")
            default_text = text
            continue
        try:
            rows.append(Row(number, int(code), name, table, text))
        except ValueError:
            raise TableError(f"{path}:{number}: code '{code}' is not a number") from None
    if default_text is None:
        raise TableError(f"{path}: the '{DEFAULT_CODE}' row is missing")
    return rows, default_text


def check_row(row, seen):
    where = f"line {row.line} (code {row.code})"
    if row.table not in TABLE_RANGES:
        raise TableError(f"{where}: unknown table '{row.table}'")
    low, high = TABLE_RANGES[row.table]
    if not low <= row.code <= high:
        raise TableError(f"{where}: code outside table {row.table} ({low}..{high})")
    if row.table == COUNT_TABLE and row.code % 10 != 0:
        raise TableError(f"{where}: table {COUNT_TABLE} rows are base codes (multiples of 10)")
    if row.code in seen:
        raise TableError(f"{where}: duplicate of line {seen[row.code]}")
    seen[row.code] = row.line
    check_text(where, row.text, count_allowed=(row.table == COUNT_TABLE))


def check_text(where, text, count_allowed):
    if not text:
        raise TableError(f"{where}: empty text")
    without_count = text.replace(COUNT_FORMAT, "", 1) if count_allowed else text
    if "%" in without_count:
        raise TableError(f"{where}: '%' is only allowed as one '{COUNT_FORMAT}' in table C")
    try:
        text.encode(ENCODING)
    except UnicodeEncodeError as error:
        raise TableError(f"{where}: not representable in GBK: {error}") from None


@dataclass
class Constant:
    line: int
    name: str
    code: int
    comment: str


CONSTANT = re.compile(r"^inline constexpr int (k\w+) = (-?\d+);[ \t]*(?://[ \t]*(.*))?$")


def parse_header(path):
    """The error code constants of the header, in their order."""
    constants = []
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        match = CONSTANT.match(raw.strip())
        if match:
            name, code, comment = match.groups()
            constants.append(Constant(number, name, int(code), (comment or "").strip()))
    return constants


def check_header(rows, constants, header_name):
    """The header's names and comments against the table's rows."""
    by_name = {constant.name: constant for constant in constants}
    by_code = {row.code: row for row in rows}
    for row in rows:
        constant = by_name.get(row.name)
        if constant is None or constant.code != row.code:
            raise TableError(f"line {row.line}: no constant {row.name} = {row.code} "
                             f"in {header_name}")
    for constant in constants:
        where = f"{header_name}:{constant.line} ({constant.name})"
        row = by_code.get(constant.code)
        if constant.comment == NO_MESSAGE:
            if row is not None:
                raise TableError(f"{where}: marked '{NO_MESSAGE}' but line {row.line} "
                                 "gives its text")
        elif constant.comment.startswith('"'):
            if row is None or constant.comment != f'"{row.text}"':
                expected = "no row" if row is None else f'"{row.text}"'
                raise TableError(f"{where}: comment {constant.comment} but the table has "
                                 f"{expected}")
        elif constant.name not in NOT_CODES:
            raise TableError(f"{where}: the comment must be its text in quotes or "
                             f"'{NO_MESSAGE}'")
        if row is not None and row.name != constant.name:
            raise TableError(f"{where}: line {row.line} names code {row.code} {row.name}")


def c_string_literal(data):
    """C string literal of the bytes; non-ASCII bytes as \\x escapes.

    A hex escape swallows every hex digit after it, so a hex-digit character
    that follows an escape starts a new literal ("\\xbf" "a").
    """
    out = ['"']
    after_escape = False
    for byte in data:
        char = chr(byte)
        if 0x20 <= byte < 0x7F and char not in '"\\':
            if after_escape and char in "0123456789abcdefABCDEF":
                out.append('" "')
            out.append(char)
            after_escape = False
        else:
            out.append(f"\\x{byte:02x}")
            after_escape = True
    out.append('"')
    return "".join(out)


def render(rows, default_text, tsv_name):
    lines = [
        "// Generated by tools/gen_error_messages.py from " + tsv_name + "; do not edit.",
        "// To change a text, edit the .tsv and run: python3 tools/gen_error_messages.py",
        "// Texts are GBK (code page 936) bytes. Included by ErrorMessages.cpp, which",
        "// defines MessageTable and MessageRow.",
        "// clang-format off",
        "constexpr MessageRow kMessageRows[] = {",
    ]
    for row in rows:
        literal = c_string_literal(row.text.encode(ENCODING))
        lines.append(f"    {{MessageTable::k{row.table}, {row.code}, {literal}}},")
    lines.append("};")
    lines.append("constexpr const char* kUnknownMessage = "
                 + c_string_literal(default_text.encode(ENCODING)) + ";")
    lines.append("// clang-format on")
    return "\n".join(lines) + "\n"


def source_name(path):
    """The path as the generated file names its source."""
    try:
        return path.resolve().relative_to(REPO_ROOT).as_posix()
    except ValueError:
        return path.name


def write_or_check(out, text, check, program):
    """Writes the generated text, or with check compares it: 1 if stale."""
    if not check:
        out.write_text(text, encoding="ascii", newline="\n")
        return 0
    current = out.read_text(encoding="ascii") if out.exists() else None
    if current == text:
        return 0
    print(f"{program}: {out} is out of date; run {sys.argv[0]}", file=sys.stderr)
    return 1


def generate(tsv_path, header_path):
    rows, default_text = parse_tsv(tsv_path)
    seen = {}
    for row in rows:
        check_row(row, seen)
    check_text("default row", default_text, count_allowed=False)
    check_header(rows, parse_header(header_path), header_path.name)
    return render(rows, default_text, source_name(tsv_path))


def run(program, description, paths, generate_texts):
    """A generator's command line: one option a path ({option: default}), and
    --check. generate_texts(args) gives {output option: text}. Exit 0, 1 if an
    output is stale under --check, 2 on a table or header fault."""
    parser = argparse.ArgumentParser(description=description)
    for option, default in paths.items():
        parser.add_argument(f"--{option}", type=Path, default=default)
    parser.add_argument("--check", action="store_true",
                        help="compare with the existing output instead of writing it")
    args = parser.parse_args()
    try:
        texts = generate_texts(args)
    except TableError as error:
        print(f"{program}: {error}", file=sys.stderr)
        return 2
    return max(write_or_check(getattr(args, option.replace("-", "_")), text, args.check, program)
               for option, text in texts.items())


def main():
    paths = {"tsv": DEFAULT_TSV, "out": DEFAULT_INC, "header": DEFAULT_HEADER}
    return run("gen_error_messages", __doc__.splitlines()[0], paths,
               lambda args: {"out": generate(args.tsv, args.header)})


if __name__ == "__main__":
    sys.exit(main())
