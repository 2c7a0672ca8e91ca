#!/usr/bin/env python3
"""Assemble one generated program per enhanced mid-range part with tarvek
and with gpasm, and compare the two HEX files at every address.

Usage: tools/devices/compare_enhanced_hex.py TARVEK [--jobs N] [DEVICE...]

Each part's program fills program memory to its last word (a cycle of the
enhanced core's instructions, every operand form among them), sets every
configuration field by name (each field's first setting in the data's
order), writes the four ID words, and fills the data EEPROM where the part
has one. tarvek gets it in its own syntax (-pic, CONFIG, PICID, ORG ...,
EDATA); gpasm the same program in its syntax (LIST P=, CONFIG, __IDLOCS,
DE at 0xF000). Where gputils 1.4.0 limits a part's program memory (the
special column says so), the code stops at gpasm's last word.

Exit status: 0 when every HEX file equals gpasm's, 1 when one differs, 77
(printing "skipped") when gpasm is not installed.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tarvek_tools.csvfile import read_csv  # noqa: E402
from tarvek_tools.intel_hex import read_words  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(REPO, "data", "devices", "enhanced")
SKIPPED = 77

# One word each, the same text in both syntaxes; "$" keeps the branches in
# reach wherever they land.
CYCLE = [
    "movlw 0x5a", "movwf 0x20", "addwfc 0x21,1", "subwfb 0x22,0", "lslf 0x23,1", "lsrf 0x24,0",
    "asrf 0x7f,1", "moviw ++FSR0", "moviw --FSR1", "moviw FSR0++", "moviw FSR1--", "moviw 0x1f[FSR0]",
    "moviw -0x20[FSR1]", "movwi ++FSR1", "movwi FSR0--", "movwi -0x3[FSR0]", "addfsr FSR0,0x1f",
    "addfsr FSR1,-0x20", "movlb 0x1f", "movlp 0x7f", "bra $", "bra $-0xff", "bra $+0x100", "brw", "callw", "reset",
    "goto $", "call $", "bsf 0x7f,7", "btfss 0x20,0", "decfsz 0x20,1", "retlw 0xa5", "clrw", "nop",
]


def program_words(row):
    m = re.search(r"limits program memory to (\d+) words", row["special"])
    return int(m.group(1)) if m else int(row["program_words"])


def fields_of(device, fuses):
    """[(field, first setting)] in the data's order."""
    seen = {}
    for f in fuses:
        if f["device"] == device and f["field"] not in seen:
            seen[f["field"]] = f["setting"]
    return list(seen.items())


def programs(row, fuses):
    """(tarvek source, gpasm source) for one part."""
    words = program_words(row)
    code = ["        " + CYCLE[i % len(CYCLE)] for i in range(words)]
    fields = fields_of(row["device"], fuses)
    eeprom = int(row["data_eeprom_bytes"] or 0)
    data = ", ".join("0x%02x" % (i * 7 & 0xFF) for i in range(eeprom))
    ours = ["        org 0"] + code
    ours.append("        picid 0x1, 0x2, 0x3, 0x4")
    if fields:
        ours.append("        config " + ", ".join("%s=%s" % f for f in fields))
    if eeprom:
        ours += ["        org 0, edata", "        edata " + data]
    theirs = ["        list p=%s" % row["device"][3:].lower(), "FSR0 equ 4", "FSR1 equ 6", "        org 0"] + code
    theirs.append("        __idlocs 0x1234")
    theirs += ["        config %s=%s" % f for f in fields]
    if eeprom:
        theirs += ["        org 0xf000", "        de " + data]
    theirs.append("        end")
    return "\n".join(ours) + "\n", "\n".join(theirs) + "\n"


def compare(tarvek, row, fuses):
    """'' when the HEX files agree, else what differs."""
    device = row["device"]
    ours, theirs = programs(row, fuses)
    with tempfile.TemporaryDirectory(prefix="tarvek-enhanced-") as tmp:
        with open(os.path.join(tmp, "t.asm"), "w") as f:
            f.write(ours)
        with open(os.path.join(tmp, "g.asm"), "w") as f:
            f.write(theirs)
        r = subprocess.run([tarvek, "-pic" + device[3:], "t.asm"], cwd=tmp, capture_output=True, text=True)
        if r.returncode != 0:
            return "%s: tarvek failed:\n%s" % (device, r.stderr[-2000:])
        g = subprocess.run(["gpasm", "-w", "2", "g.asm"], cwd=tmp, capture_output=True, text=True)
        if g.returncode != 0:
            return "%s: gpasm failed:\n%s" % (device, (g.stdout + g.stderr)[-2000:])
        a, b = read_words(os.path.join(tmp, "t.hex")), read_words(os.path.join(tmp, "g.hex"))
    problems = []
    for address in sorted(set(a) | set(b)):
        if a.get(address) != b.get(address):
            problems.append("%s: word 0x%04X: tarvek %s, gpasm %s" % (
                device, address, "%04X" % a[address] if address in a else "none",
                "%04X" % b[address] if address in b else "none"))
    if len(problems) > 10:
        problems = problems[:10] + ["%s: ..." % device]
    return "\n".join(problems)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tarvek")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("devices", nargs="*")
    args = parser.parse_args()
    if not shutil.which("gpasm"):
        print("skipped: gpasm is not installed (Debian package gputils)")
        sys.exit(SKIPPED)
    rows = read_csv(os.path.join(DATA, "devices.csv"))
    wanted = {d.upper() for d in args.devices}
    rows = [r for r in rows if not wanted or r["device"].upper() in wanted or r["device"][3:].upper() in wanted]
    fuses = read_csv(os.path.join(DATA, "fuses.csv"))
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(lambda r: compare(os.path.abspath(args.tarvek), r, fuses), rows))
    failed = [r for r in results if r]
    for text in failed:
        print(text)
    print("compare_enhanced_hex: %d of %d parts equal gpasm's HEX" % (len(rows) - len(failed), len(rows)))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
