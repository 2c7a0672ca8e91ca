#!/usr/bin/env python3
"""Check data/registers/ against gputils.

Usage: tools/registers/verify.py [--data DIR] [--devices CSV] [DEVICE...]

For every device whose register map comes from its own gputils header,
assembles a program that includes that header with gpasm and reads the
values gpasm gives the names from its listing's symbol table:

  - every register of registers.csv must have its address there;
  - every bit of bits.csv must have its bit number there;
  - every name of the header below 0x800 (the CONFIG, IDLOC and DEVID values
    lie above), on the enhanced mid-range core below 0x1000, must be in
    registers.csv or bits.csv, apart from W and F and names that start with
    an underscore.

A device whose map comes from a sibling's header must have exactly the
sibling's registers and bits. The RAM ranges of gpr.csv must be those of
data/devices/devices.csv (of the sibling, for a device that has no row there),
or of the device table given with --devices (data/devices/enhanced/devices.csv
for data/registers/enhanced).

Exit status 0 when everything agrees, 1 when not (each difference is
printed), 77 when gpasm or gputils' headers are not installed ("skipped").
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tarvek_tools.csvfile import read_csv  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HEADERS = "/usr/share/gputils/header"


def gpasm_symbols(gpasm, header, work):
    """{name: value} that gpasm defines when it includes the header."""
    processor = header[:-len(".inc")]
    if processor.startswith("p"):
        processor = processor[1:]
    src = os.path.join(work, "v.asm")
    with open(src, "w") as f:
        f.write("        list    p=%s\n        include \"%s\"\n        end\n" % (processor, header))
    run = subprocess.run([gpasm, "-q", src], cwd=work, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        raise RuntimeError("gpasm failed on %s: %s" % (header, run.stdout.strip()))
    symbols = {}
    in_table = False
    for line in open(os.path.join(work, "v.lst"), encoding="latin-1"):
        if line.startswith("SYMBOL TABLE"):
            in_table = True
            continue
        if in_table:
            m = re.match(r"^(\S+)\s+([0-9A-Fa-f]{8})\s*$", line)
            if m:
                symbols[m.group(1)] = int(m.group(2), 16)
    return symbols


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default=os.path.join(REPO, "data", "registers"))
    parser.add_argument("--devices", dest="device_table",
                        default=os.path.join(REPO, "data", "devices", "devices.csv"))
    parser.add_argument("devices", nargs="*")
    args = parser.parse_args()
    gpasm = shutil.which("gpasm")
    if not gpasm or not os.path.isdir(HEADERS):
        print("skipped: gpasm or %s not found (install gputils)" % HEADERS)
        sys.exit(77)

    devices = read_csv(os.path.join(args.data, "devices.csv"))
    registers, bits, gpr = defaultdict(set), defaultdict(set), defaultdict(list)
    for r in read_csv(os.path.join(args.data, "registers.csv")):
        registers[r["device"]].add((r["register"], int(r["address"], 16) if r["address"] else None))
    for b in read_csv(os.path.join(args.data, "bits.csv")):
        bits[b["device"]].add((b["register"], b["bit"], int(b["number"])))
    for g in read_csv(os.path.join(args.data, "gpr.csv")):
        gpr[g["device"]].append("%s-%s[%s]" % (g["start"], g["end"], g["banks"]))
    device_rows = {r["device"]: r for r in read_csv(args.device_table)}

    wanted = {d.upper().replace("PIC", "", 1) for d in args.devices}
    problems = []
    checked = {"registers": 0, "bits": 0}
    with tempfile.TemporaryDirectory() as work:
        for dev in devices:
            name = dev["device"]
            if wanted and name.upper().replace("PIC", "", 1) not in wanted:
                continue

            def bad(text):
                problems.append("%s: %s" % (name, text))

            ram_from = dev["gpr_from"] or name
            if ram_from not in device_rows:
                bad("no row for %s in %s" % (ram_from, args.device_table))
            elif " ".join(gpr[name]) != device_rows[ram_from]["gpr_ranges"]:
                bad("RAM %s, data/devices says %s" % (" ".join(gpr[name]),
                                                      device_rows[ram_from]["gpr_ranges"]))

            if dev["sibling"]:
                sib = dev["sibling"]
                if registers[name] != registers[sib] or bits[name] != bits[sib]:
                    bad("register map differs from its sibling %s" % sib)
                continue

            symbols = gpasm_symbols(gpasm, dev["header"], work)
            known = set()
            names_below = 0x1000 if dev["core"] == "14-bit enhanced" else 0x800
            for reg, address in sorted(registers[name], key=lambda r: r[0]):
                known.add(reg)
                if address is None:
                    continue
                checked["registers"] += 1
                if symbols.get(reg) != address:
                    bad("register %s at 0x%02X, gpasm says %s" % (
                        reg, address, "nothing" if reg not in symbols else "0x%02X" % symbols[reg]))
            for reg, bit, number in sorted(bits[name]):
                known.add(bit)
                checked["bits"] += 1
                if symbols.get(bit) != number:
                    bad("bit %s of %s is %d, gpasm says %s" % (
                        bit, reg, number, symbols.get(bit, "nothing")))
            for sym, value in sorted(symbols.items()):
                if sym in known or sym in ("W", "F") or sym.startswith("_") or value >= names_below:
                    continue
                bad("%s = 0x%X in %s, not in the data" % (sym, value, dev["header"]))

    for p in problems:
        print(p)
    print("checked %d register addresses and %d bit numbers with gpasm; %d differences" % (
        checked["registers"], checked["bits"], len(problems)))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
