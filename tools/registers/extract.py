#!/usr/bin/env python3
"""Write the register maps in data/registers/ from gputils' header files.

Usage: tools/registers/extract.py [--headers DIR] [--out DIR]

Reads, for every device of data/devices/devices.csv and every device of the
SIBLINGS table below, the gputils header p<device>.inc (rf<device>.inc for
the rfPICs) and keeps only facts: each special-function register's name and
data-memory address, and each named bit's register and bit number. The
general-purpose RAM ranges come from data/devices/devices.csv. Writes
devices.csv, registers.csv, bits.csv and gpr.csv (see data/registers/README.md).
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tarvek_tools.csvfile import read_csv, write_csv  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HEADERS = "/usr/share/gputils/header"

# Devices that gputils has no header for, each with the device whose header
# gives its register map and (for those missing from data/devices/devices.csv)
# its general-purpose RAM. The reasons are in data/registers/README.md.
SIBLINGS = {
    "PIC16C52": "PIC16C54",
    "PIC16C54B": "PIC16C54C",
    "PIC16CR54B": "PIC16CR54C",
    "PIC16C83": "PIC16F83",
    "PIC16C84A": "PIC16F84",
    "PIC16C554A": "PIC16C554",
    "PIC16C556A": "PIC16C554",
    "PIC16C558A": "PIC16C558",
    "PIC14C000": "PIC14000",
}

# Registers of the 12-bit core that are written by the OPTION and TRIS
# instructions and have no data-memory address. The headers still list their
# bits; their names are kept without an address.
NO_ADDRESS = re.compile(r"^(OPTION_REG|OPTION2|TRIS[A-Z]*)$")

SECTION = re.compile(r"^;-{3,}\s*(.*?)\s*-*\s*$")
EQU = re.compile(r"^([^\s;]+)\s+EQU\s+H'([0-9A-Fa-f]+)'\s*(;.*)?$", re.I)


def header_name(device):
    """gputils' header file name: p16f628a.inc, rf675f.inc for rfPIC12F675F."""
    d = device.lower()
    if d.startswith("rfpic12"):
        return "rf" + d[len("rfpic12") + 1:] + ".inc"
    if d.startswith("pic"):
        return "p" + d[3:] + ".inc"
    raise ValueError("unexpected device name " + device)


def include_name(device):
    """The name of the generated include file; the same as gputils' header."""
    return header_name(device)


def parse_header(path, core):
    """Return ([(register, address or None)], [(register, bit, number)]).

    The header is read as a list of EQU lines in sections: the register
    sections ("Register Files", "BankN") give names and addresses, a section
    named after a register ("STATUS Bits", or just "SLPCON") gives that
    register's bits. EQU lines outside these sections (W, F, the CONFIG,
    IDLOC and DEVID values) are not register facts and are skipped.
    """
    registers, bits = [], []
    mode = None
    for raw in open(path, encoding="latin-1"):
        line = raw.rstrip("\r\n")
        if re.match(r"^;=+", line):
            mode = None
            continue
        m = SECTION.match(line)
        if m:
            title = m.group(1)
            if title == "Register Files" or re.fullmatch(r"Bank\d+", title):
                mode = ("reg",)
            elif re.fullmatch(r"CONFIG\d* Options|DEVID Equates|IDLOC Equates", title):
                mode = ("skip",)
            else:
                mode = ("bits", re.sub(r"\s+Bits$", "", title))
            continue
        text = line.split(";", 1)[0].strip()
        if not text:
            continue
        m = EQU.match(text)
        if not m:
            continue
        name, value = m.group(1), int(m.group(2), 16)
        if mode is None:
            if not (name in ("W", "F") or name.startswith("_") or value > 0x3FF):
                raise ValueError("%s: %s outside any register section" % (path, name))
        elif mode[0] == "reg":
            registers.append((name, value))
        elif mode[0] == "bits":
            bits.append((mode[1], name, value))

    known = {name for name, _ in registers}
    fixed_bits = []
    extra = []
    for reg, name, number in bits:
        if reg not in known:
            if reg == "OPTION":
                reg = "OPTION_REG"
            elif core == "14-bit" and reg == "TRIS" and "TRISIO" in known:
                reg = "TRISIO"
        if reg not in known:
            if core == "12-bit" and NO_ADDRESS.match(reg):
                if reg not in extra:
                    extra.append(reg)
            else:
                raise ValueError("%s: bits of unknown register %s" % (path, reg))
        if not 0 <= number <= 7:
            raise ValueError("%s: bit %s = %d" % (path, name, number))
        fixed_bits.append((reg, name, number))
    return [(n, a) for n, a in registers] + [(n, None) for n in extra], fixed_bits


def read_devices():
    path = os.path.join(REPO, "data", "devices", "devices.csv")
    return {row["device"]: row for row in read_csv(path)}


def legacy_table():
    """Device names of the assembler's device table, when it can be read."""
    path = os.path.join(REPO, "codegen", "devices.cpp")
    if not os.path.exists(path):
        return []
    return ["PIC" + n for n in re.findall(r'^\s*\{"(\w+)"', open(path).read(), re.M)]


def gpr_rows(device_row):
    rows = []
    for start, end, banks in re.findall(r"(0x[0-9A-F]+)-(0x[0-9A-F]+)\[(.*?)\]",
                                        device_row["gpr_ranges"]):
        rows.append({"start": start, "end": end, "banks": banks})
    return rows


def hexaddr(value):
    return "0x%02X" % value


def collect(headers):
    devices = read_devices()
    names = sorted(set(devices) | set(SIBLINGS), key=str.lower)
    missing = [n for n in legacy_table() if n not in names]
    if missing:
        raise SystemExit("extract.py: no row and no sibling for " + ", ".join(missing))
    out_devices, out_regs, out_bits, out_gpr = [], [], [], []
    for name in names:
        sibling = SIBLINGS.get(name, "")
        source_device = sibling or name
        header = header_name(source_device)
        path = os.path.join(headers, header)
        if not os.path.exists(path):
            raise SystemExit("extract.py: %s has no header %s" % (name, path))
        if os.path.exists(os.path.join(headers, header_name(name))) and sibling:
            raise SystemExit("extract.py: %s has its own header now" % name)
        row = devices.get(name) or devices[source_device]
        core = row["core"]
        registers, bits = parse_header(path, core)
        out_devices.append({
            "device": name,
            "core": core,
            "banks": row["banks"],
            "bank_size": row["bank_size"],
            "include": include_name(name),
            "header": header,
            "sibling": sibling,
            "gpr_from": "" if name in devices else source_device,
        })
        for reg, address in sorted(registers, key=lambda r: 0x10000 if r[1] is None else r[1]):
            out_regs.append({"device": name, "register": reg,
                             "address": "" if address is None else hexaddr(address)})
        order = {}
        for reg, _ in sorted(registers, key=lambda r: 0x10000 if r[1] is None else r[1]):
            order.setdefault(reg, len(order))
        seen = set()
        for reg, bit, number in sorted(bits, key=lambda b: (order[b[0]], b[2])):
            if (reg, bit, number) in seen:
                continue
            seen.add((reg, bit, number))
            out_bits.append({"device": name, "register": reg, "bit": bit, "number": number})
        for g in gpr_rows(row):
            out_gpr.append(dict(device=name, **g))
    return out_devices, out_regs, out_bits, out_gpr


COLUMNS = {
    "devices.csv": ["device", "core", "banks", "bank_size", "include", "header", "sibling",
                    "gpr_from"],
    "registers.csv": ["device", "register", "address"],
    "bits.csv": ["device", "register", "bit", "number"],
    "gpr.csv": ["device", "start", "end", "banks"],
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--headers", default=HEADERS)
    parser.add_argument("--out", default=os.path.join(REPO, "data", "registers"))
    args = parser.parse_args()
    if not os.path.isdir(args.headers):
        sys.exit("extract.py: %s not found (install gputils)" % args.headers)
    tables = dict(zip(["devices.csv", "registers.csv", "bits.csv", "gpr.csv"],
                      collect(args.headers)))
    os.makedirs(args.out, exist_ok=True)
    for fname, rows in tables.items():
        write_csv(os.path.join(args.out, fname), COLUMNS[fname], rows)
    print("devices %d, registers %d, bits %d, RAM ranges %d" % tuple(
        len(tables[f]) for f in ["devices.csv", "registers.csv", "bits.csv", "gpr.csv"]))
    for d in tables["devices.csv"]:
        if d["sibling"]:
            print("  %-12s register map of %s" % (d["device"], d["sibling"]))


if __name__ == "__main__":
    main()
