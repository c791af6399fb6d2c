#!/usr/bin/env python3
"""Writes the seeds of the console condition and where-template fuzz targets from the corpora beside
this script: hostile_where.txt (its where texts) and hostile_values.txt (its values, decoded).

Usage: fuzz_seeds.py FOLDER   writes FOLDER/console_condition/ and FOLDER/where_template/, each
replaced as a whole. The where-template seeds have the target's input layout (see where_template_fuzz.cpp):
the argument list, the template, then one value per line.
"""

import pathlib
import re
import shutil
import sys

HERE = pathlib.Path(__file__).resolve().parent
# Long enough for the corpus' longest texts, short enough for the targets' largest input.
LONGEST = 3000


def where_texts():
    texts = []
    for line in (HERE / "hostile_where.txt").read_bytes().split(b"\n"):
        if not line or line.startswith(b"#") or b"\t" not in line:
            continue
        outcome, text = line.split(b"\t", 1)
        if outcome == b"refused" or outcome.startswith(b"lists:"):
            texts.append(text)
    return texts


def decoded(line):
    out = bytearray()
    i = 0
    while i < len(line):
        c = line[i:i + 1]
        if c == b"\\" and i + 1 < len(line):
            n = line[i + 1:i + 2]
            if n == b"x" and i + 3 < len(line):
                out += bytes([int(line[i + 2:i + 4], 16)])
                i += 4
                continue
            out += {b"n": b"\n", b"r": b"\r", b"t": b"\t"}.get(n, n)
            i += 2
            continue
        out += c
        i += 1
    return bytes(out)


def values():
    found = []
    for line in (HERE / "hostile_values.txt").read_bytes().split(b"\n"):
        if not line or line.startswith(b"#"):
            continue
        repeat = re.match(rb"@repeat (\d+) (.)$", line)
        if repeat:
            found.append(repeat.group(2) * min(int(repeat.group(1)), LONGEST))
        else:
            found.append(decoded(line))
    return found


# Argument lists and templates of the where-template seeds, each tried with every value.
TEMPLATES = [
    (b"name:string,prio:long", b"T.NAME like '[name]%' and T.PRIORITY >= [prio]"),
    (b"name:string", b"T.NAME = [name]"),
    (b"name:string", b"T.NAME = 'it''[name]' OR T.NAME = ''[name]"),
    (b"id:long", b"T.OID -[id] > 0 AND T.OID = 1[id]"),
    (b"x:double", b"T.X < [x] AND T.Y = '[x]'"),
    (b"d:string", b"T.DATA = x[d] OR T.DATA = x'[d]'"),
    (b"a\\x:string,b:string", b"[a\\x]\\[b]"),
    (b"a:string,b:long", b"T.A = [a][b] OR T.B = \\x28[b]\\x29"),
]


def write(folder, seeds):
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    for number, seed in enumerate(seeds):
        (folder / ("seed%04d" % number)).write_bytes(seed[:LONGEST])


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: fuzz_seeds.py FOLDER")
    out = pathlib.Path(sys.argv[1])
    texts = where_texts()
    found = values()
    conditions = list(texts)
    conditions += [b"name = '" + v.replace(b"'", b"''") + b"'" for v in found]
    conditions += found
    write(out / "console_condition", conditions)

    templates = []
    for args, text in TEMPLATES:
        for v in found:
            line = v.split(b"\n")[0]
            templates.append(args + b"\n" + text + b"\n" + line + b"\n" + line)
    for number, text in enumerate(texts):
        v = found[number % len(found)].split(b"\n")[0]
        templates.append(b"name:string\n" + text + b" AND T.NAME = [name]\n" + v)
    write(out / "where_template", templates)


if __name__ == "__main__":
    main()
