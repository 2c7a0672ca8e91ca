#!/usr/bin/env python3
"""Compare the assembler's device table (codegen/devices.cpp) with
data/devices/devices.csv and print every difference.

Usage: tools/devices/compare_table.py [--table FILE] [--data FILE]

Compared per device: core, program size, register file size (the end of
bank 0's general-purpose RAM), data EEPROM size, ID and configuration
addresses, banks. Information only; always exits 0 unless a file is missing.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tarvek_tools.csvfile import read_csv  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ROW = re.compile(r'\{"(\w+)",\s*(\w+),\s*(\w+),\s*(\w+),\s*(\w+),\s*(\w+),\s*(\w+),\s*(C12|C14),\s*(\d+)\}')


def bank0_end(row):
    """One past the last bank-0 general-purpose RAM address."""
    size = int(row["bank_size"])
    ends = [int(b, 16) + 1 for a, b in re.findall(r"0x([0-9A-F]+)-0x([0-9A-F]+)", row["gpr_ranges"])
            if int(a, 16) < size]
    return max(ends) if ends else 0


def show(what, value):
    if isinstance(value, str) or what in ("program size", "EEPROM size", "banks"):
        return str(value)
    return "0x%X" % value


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--table", default=os.path.join(REPO, "codegen", "devices.cpp"))
    parser.add_argument("--data", default=os.path.join(REPO, "data", "devices", "devices.csv"))
    args = parser.parse_args()
    with open(args.table) as f:
        table = ROW.findall(f.read())
    data = {r["device"]: r for r in read_csv(args.data)}
    missing = []
    for name, program, regs, eeprom, ident, config, _fuse, core, banks in table:
        row = data.get("PIC" + name)
        if row is None:
            missing.append(name)
            continue
        facts = [
            ("core", "12-bit" if core == "C12" else "14-bit", row["core"]),
            ("program size", int(program, 0), int(row["program_words"])),
            ("register file size", int(regs, 0), bank0_end(row)),
            ("EEPROM size", int(eeprom, 0), int(row["data_eeprom_bytes"])),
            ("ID address", int(ident, 0), int(row["id_locations"].split("-")[0], 16)),
            ("config address", int(config, 0), int(row["config_addresses"].split(";")[0], 16)),
            ("banks", int(banks), int(row["banks"])),
        ]
        for what, theirs, ours in facts:
            if theirs != ours:
                print("%-8s %-19s table %-7s gputils %s (%s)"
                      % (name, what, show(what, theirs), show(what, ours), row["facts_from"]))
    print("%d devices in the table; not known to gputils: %s" % (len(table), ", ".join(missing) or "none"))


if __name__ == "__main__":
    main()
