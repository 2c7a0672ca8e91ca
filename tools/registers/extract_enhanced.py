#!/usr/bin/env python3
"""Write the register maps of the enhanced mid-range devices in
data/registers/enhanced/ from gputils' header files.

Usage: tools/registers/extract_enhanced.py [--headers DIR] [--out DIR]

Reads, for every device of data/devices/enhanced/devices.csv, the gputils
header p<device>.inc the way extract.py reads the classic devices' headers,
keeping only names and numbers: each special-function register's name and
data-memory address (0x000-0xFFF), and each named bit's register and bit
number. The general-purpose RAM ranges come from the device row. Writes
devices.csv, registers.csv, bits.csv and gpr.csv (see data/registers/README.md).
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import extract  # noqa: E402
from tarvek_tools.csvfile import read_csv, write_csv  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEVICES = os.path.join(REPO, "data", "devices", "enhanced", "devices.csv")


def collect(headers):
    out_devices, out_regs, out_bits, out_gpr = [], [], [], []
    for row in read_csv(DEVICES):
        name = row["device"]
        header = extract.header_name(name)
        path = os.path.join(headers, header)
        if not os.path.exists(path):
            raise SystemExit("extract_enhanced.py: %s has no header %s" % (name, path))
        registers, bits = extract.parse_header(path, row["core"])
        if any(address is None or not 0 <= address < 0x1000 for _, address in registers):
            raise SystemExit("extract_enhanced.py: %s: a register outside data memory" % path)
        out_devices.append({
            "device": name, "core": row["core"], "banks": row["banks"],
            "bank_size": row["bank_size"], "include": "", "header": header,
            "sibling": "", "gpr_from": "",
        })
        registers.sort(key=lambda r: r[1])
        order = {}
        for reg, address in registers:
            out_regs.append({"device": name, "register": reg, "address": extract.hexaddr(address)})
            order.setdefault(reg, len(order))
        seen = set()
        for reg, bit, number in sorted(bits, key=lambda b: (order[b[0]], b[2])):
            if (reg, bit, number) in seen:
                continue
            seen.add((reg, bit, number))
            out_bits.append({"device": name, "register": reg, "bit": bit, "number": number})
        for g in extract.gpr_rows(row):
            out_gpr.append(dict(device=name, **g))
    return out_devices, out_regs, out_bits, out_gpr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--headers", default=extract.HEADERS)
    parser.add_argument("--out", default=os.path.join(REPO, "data", "registers", "enhanced"))
    args = parser.parse_args()
    if not os.path.isdir(args.headers):
        sys.exit("extract_enhanced.py: %s not found (install gputils)" % args.headers)
    files = ["devices.csv", "registers.csv", "bits.csv", "gpr.csv"]
    tables = dict(zip(files, collect(args.headers)))
    os.makedirs(args.out, exist_ok=True)
    for fname, rows in tables.items():
        write_csv(os.path.join(args.out, fname), extract.COLUMNS[fname], rows)
    print("devices %d, registers %d, bits %d, RAM ranges %d" % tuple(len(tables[f]) for f in files))


if __name__ == "__main__":
    main()
