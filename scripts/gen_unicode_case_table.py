#!/usr/bin/env python3
"""Generates src/library/mslex/unicode_case_table.inc from UnicodeData.txt.

The table covers the code units U+0000 to U+FFFF.  For each code unit it
records the general category, whether the character has a simple lower-case
and/or upper-case mapping, and one signed difference that serves both
directions: Uni_toLower adds it and Uni_toUpper subtracts it.  The difference
is therefore stored as "lower-case form minus upper-case form", so both
members of a case pair hold the same value (U+0041 and U+0061 both hold +32).

A character whose mappings cannot be expressed that way (the difference does
not fit the 10-bit field, or its two mappings need different differences)
is marked with an exception flag and listed with its explicit mappings in a
small sorted side table.

Layout written:
  kUniCasePage[2048]   code unit >> 5 -> index of a 32-entry block
  kUniCaseGroup[n*32]  block * 32 + (code unit & 31) -> index of an info word
  kUniCaseInfo[m]      the distinct 32-bit information words
  kUniCaseExceptions[] {code unit, lower, upper}, sorted by code unit
Identical blocks are stored once.

Usage:
  scripts/gen_unicode_case_table.py [UnicodeData.txt] [-o OUTPUT]
          [--unicode-version X.Y.Z]
The Unicode version is read from DerivedAge.txt or ReadMe.txt next to the
input when not given.
"""

import argparse
import os
import re
import sys

DEFAULT_INPUT = "/usr/share/unicode/UnicodeData.txt"
DEFAULT_OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                              "src", "library", "mslex", "unicode_case_table.inc")

# General categories numbered so that an upper-case letter (Lu) is 1 and an
# unassigned code unit (Cn) is 0; the number fits bits 0 to 4.
CATEGORIES = ["Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl",
              "No", "Zs", "Zl", "Zp", "Cc", "Cf", "Co", "Cs", "Pc", "Pd", "Ps",
              "Pe", "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So"]
CATEGORY_NUMBER = {name: i for i, name in enumerate(CATEGORIES)}

FLAG_EXCEPTION = 1 << 5
FLAG_HAS_LOWER = 1 << 6
FLAG_HAS_UPPER = 1 << 7
DIFF_SHIFT = 22
DIFF_MIN, DIFF_MAX = -512, 511
LIMIT = 0x10000


def read_unicode_data(path):
    """Returns (category, lower, upper) lists for code units 0..0xFFFF.

    lower/upper hold None where UnicodeData.txt gives no simple mapping or
    where the mapped character lies above U+FFFF (it cannot be a code unit).
    """
    category = ["Cn"] * LIMIT
    lower = [None] * LIMIT
    upper = [None] * LIMIT
    range_start = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 15:
                continue
            code = int(fields[0], 16)
            name = fields[1]
            if name.endswith(", Last>"):
                # Ranges carry no case mappings, only a category.
                for c in range(range_start, min(code, LIMIT - 1) + 1):
                    category[c] = fields[2]
                range_start = None
                continue
            if name.endswith(", First>"):
                range_start = code
            if code >= LIMIT:
                continue
            category[code] = fields[2]
            if fields[12]:
                u = int(fields[12], 16)
                if u < LIMIT:
                    upper[code] = u
            if fields[13]:
                lw = int(fields[13], 16)
                if lw < LIMIT:
                    lower[code] = lw
    return category, lower, upper


def find_version(input_path):
    directory = os.path.dirname(os.path.abspath(input_path))
    for name, pattern in (("DerivedAge.txt", r"DerivedAge-(\d+\.\d+\.\d+)"),
                          ("ReadMe.txt", r"Version (\d+\.\d+\.\d+)")):
        try:
            with open(os.path.join(directory, name), encoding="utf-8") as f:
                m = re.search(pattern, f.read(4096))
                if m:
                    return m.group(1)
        except OSError:
            pass
    return None


def info_words(category, lower, upper):
    """Returns the info word of every code unit and the exception list."""
    words = []
    exceptions = []
    for c in range(LIMIT):
        word = CATEGORY_NUMBER[category[c]]
        lw, up = lower[c], upper[c]
        # The one difference both directions can share.
        diffs = set()
        if lw is not None:
            word |= FLAG_HAS_LOWER
            diffs.add(lw - c)
        if up is not None:
            word |= FLAG_HAS_UPPER
            diffs.add(c - up)
        if diffs:
            d = diffs.pop() if len(diffs) == 1 else None
            if d is None or not DIFF_MIN <= d <= DIFF_MAX:
                word |= FLAG_EXCEPTION
                exceptions.append((c, c if lw is None else lw,
                                   c if up is None else up))
            else:
                word |= (d & 0x3FF) << DIFF_SHIFT
        words.append(word)
    return words, exceptions


def c_type(max_value):
    if max_value < 1 << 8:
        return "uint8_t"
    if max_value < 1 << 16:
        return "uint16_t"
    return "uint32_t"


def emit_array(out, decl, values, fmt, per_line):
    out.append(decl + " = {")
    for i in range(0, len(values), per_line):
        out.append("    " + ", ".join(fmt.format(v) for v in values[i:i + per_line]) + ",")
    out.append("};")


def generate(input_path, version):
    category, lower, upper = read_unicode_data(input_path)
    words, exceptions = info_words(category, lower, upper)

    distinct = sorted(set(words))
    word_index = {w: i for i, w in enumerate(distinct)}

    blocks = []
    block_index = {}
    pages = []
    for page in range(LIMIT >> 5):
        block = tuple(word_index[w] for w in words[page << 5:(page + 1) << 5])
        if block not in block_index:
            block_index[block] = len(blocks)
            blocks.append(block)
        pages.append(block_index[block])
    groups = [g for block in blocks for g in block]

    page_type = c_type(len(blocks) - 1)
    group_type = c_type(len(distinct) - 1)

    out = []
    out.append("// unicode_case_table.inc -- GENERATED FILE, DO NOT EDIT.")
    out.append("//")
    out.append("// Generated by scripts/gen_unicode_case_table.py from UnicodeData.txt")
    out.append("// of Unicode %s (simple case mappings and general categories" % version)
    out.append("// for U+0000 to U+FFFF).  Included only by utf_case.cpp.")
    out.append("//")
    out.append("// Information word: bits 0-4 general category (0 unassigned, 1 Lu),")
    out.append("// bit 5 mappings are in kUniCaseExceptions, bit 6 has a lower-case")
    out.append("// mapping, bit 7 has an upper-case mapping, bits 22-31 signed")
    out.append("// difference (lower-case form minus upper-case form).")
    out.append("// %d blocks of 32 groups, %d distinct information words, %d exceptions."
               % (len(blocks), len(distinct), len(exceptions)))
    out.append("")
    out.append("#define UNI_CASE_UNICODE_VERSION \"%s\"" % version)
    out.append("")
    emit_array(out, "static const %s kUniCasePage[%d]" % (page_type, len(pages)),
               pages, "{:d}", 16)
    out.append("")
    emit_array(out, "static const %s kUniCaseGroup[%d]" % (group_type, len(groups)),
               groups, "{:d}", 16)
    out.append("")
    emit_array(out, "static const uint32_t kUniCaseInfo[%d]" % len(distinct),
               distinct, "0x{:08X}u", 6)
    out.append("")
    out.append("static const UniCaseException kUniCaseExceptions[%d] = {" % len(exceptions))
    for c, lw, up in exceptions:
        out.append("    {0x%04X, 0x%04X, 0x%04X}," % (c, lw, up))
    out.append("};")
    out.append("")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("input", nargs="?", default=DEFAULT_INPUT)
    parser.add_argument("-o", "--output", default=DEFAULT_OUTPUT)
    parser.add_argument("--unicode-version")
    args = parser.parse_args()
    version = args.unicode_version or find_version(args.input)
    if not version:
        sys.exit("cannot tell the Unicode version of %s; give --unicode-version"
                 % args.input)
    text = generate(args.input, version)
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
