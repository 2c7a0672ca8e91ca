#!/usr/bin/env python3
"""The programs of tests/microchip/, in Microchip's dialect, assembled by gpasm
and by tarvek --syntax=microchip: the two HEX files must hold the same word at
every address (program memory, IDs, configuration, data EEPROM).

    microchip_vs_gpasm.py TARVEK [--fixtures DIR] [--only NAME.asm]

Each *.asm file of the folder is one program; it names its processor itself
(LIST P= or PROCESSOR), so neither tool is given one. Other files there
(*.inc) are included by the programs. Both tools run in a copy of the folder.
A program must assemble with gpasm without an error or a warning (its
messages, such as MESSG's, may stand).
Prints one line for each program and, for each that differs, the addresses
with gpasm's word and tarvek's. Exit status 0 when all agree, 1 when not,
77 (skipped) without gpasm, except under CI=true, where that is a failure.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from tarvek_tools.csvfile import read_csv  # noqa: E402
from tarvek_tools.intel_hex import HexError, read_words  # noqa: E402
from tarvek_tools.oracle import require_gpasm  # noqa: E402

SHOWN = 12  # differing addresses listed per program

PROCESSOR = re.compile(r"^\s*(?:list\b.*?\bp\s*=\s*|processor\s+)['\"]?(\w+)", re.I)


def processor_of(path):
    with open(path, encoding="latin-1") as f:
        for line in f:
            m = PROCESSOR.match(line.split(";", 1)[0])
            if m:
                name = m.group(1).upper()
                return name[3:] if name.startswith("PIC") else name
    return None


def parse_range(text):
    """[(first, last)] of '0x2000-0x2003' or '0x2007;0x2008'."""
    out = []
    for part in text.replace(" ", "").split(";"):
        if part:
            first, _, last = part.partition("-")
            out.append((int(first, 16), int(last or first, 16)))
    return out


class Regions:
    """Names the memory a word address lies in, from the device table."""

    def __init__(self, device):
        self.areas = []
        rows = [r for r in read_csv(os.path.join(ROOT, "data/devices/devices.csv"))
                if device and r["device"].upper() == "PIC" + device]
        if rows:
            r = rows[0]
            self.areas.append(("program", [(0, int(r["program_words"]) - 1)]))
            self.areas.append(("ID", parse_range(r["id_locations"])))
            self.areas.append(("configuration", parse_range(r["config_addresses"])))
            if r["eeprom_hex_range"]:
                self.areas.append(("EEPROM", parse_range(r["eeprom_hex_range"])))

    def name(self, address):
        for name, ranges in self.areas:
            if any(first <= address <= last for first, last in ranges):
                return name
        return "outside the device"


def run(cmd, cwd):
    try:
        p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           stdin=subprocess.DEVNULL, timeout=60)
        return p.returncode, p.stdout.decode("latin-1")
    except subprocess.TimeoutExpired:
        return -1, "no answer within 60 s"


def first_lines(text, n=6):
    lines = [l for l in text.splitlines() if l.strip()]
    more = " (and %d more lines)" % (len(lines) - n) if len(lines) > n else ""
    return "\n".join("    | " + l for l in lines[:n]) + more


def compare(tarvek, work, name):
    """(True, summary) or (False, report) for one program in work/."""
    stem = os.path.splitext(name)[0]
    g_hex = os.path.join(work, "out", stem + ".gpasm.hex")
    t_hex = os.path.join(work, "out", stem + ".tarvek.hex")
    rc, out = run(["gpasm", "-a", "inhx32", "-o", g_hex, name], work)
    if rc != 0 or not os.path.exists(g_hex):
        return False, "gpasm failed (exit %d); the program itself is wrong:\n%s" % (rc, first_lines(out))
    if "Warning[" in out:
        return False, "gpasm warns; the program itself should not:\n%s" % first_lines(out)
    rc, out = run([tarvek, "--syntax=microchip", "-o" + t_hex, name], work)
    if rc != 0 or not os.path.exists(t_hex):
        return False, "tarvek failed (exit %d):\n%s" % (rc, first_lines(out))
    try:
        g, t = read_words(g_hex), read_words(t_hex)
    except HexError as e:
        return False, "unreadable HEX file: %s" % e
    diff = sorted(a for a in set(g) | set(t) if g.get(a) != t.get(a))
    if not diff:
        return True, "%d words equal" % len(g)
    regions = Regions(processor_of(os.path.join(work, name)))
    lines = ["%d of %d addresses differ:" % (len(diff), len(set(g) | set(t))),
             "    %-13s %-7s %-6s %s" % ("memory", "address", "gpasm", "tarvek")]
    for a in diff[:SHOWN]:
        lines.append("    %-13s 0x%04X  %-6s %s" % (regions.name(a), a,
                     "%04X" % g[a] if a in g else "-", "%04X" % t[a] if a in t else "-"))
    if len(diff) > SHOWN:
        lines.append("    ...")
    return False, "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tarvek")
    ap.add_argument("--fixtures", default=os.path.join(ROOT, "tests", "microchip"))
    ap.add_argument("--only", help="one program of the folder, e.g. numbers.asm")
    a = ap.parse_args()

    require_gpasm()

    names = sorted(n for n in os.listdir(a.fixtures) if n.endswith(".asm"))
    if a.only:
        names = [n for n in names if n == a.only]
    if not names:
        print("FAIL: no programs in %s" % a.fixtures)
        sys.exit(1)
    tarvek = os.path.abspath(a.tarvek)
    failed = []
    work = tempfile.mkdtemp(prefix="tarvek_microchip_")
    try:
        shutil.copytree(a.fixtures, os.path.join(work, "src"))
        os.mkdir(os.path.join(work, "src", "out"))
        for name in names:
            ok, report = compare(tarvek, os.path.join(work, "src"), name)
            print("%s %s (%s): %s" % ("ok  " if ok else "FAIL", name,
                                      processor_of(os.path.join(a.fixtures, name)) or "no processor", report))
            if not ok:
                failed.append(name)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d of %d programs as gpasm assembles them%s" % (
        len(names) - len(failed), len(names), "; differing: " + " ".join(failed) if failed else ""))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
