#!/usr/bin/env python3
"""Write the processor-header facts beyond the register map into data/registers/.

Usage: tools/registers/extract_vendor.py [--headers DIR] [--out DIR]

For every device of data/registers/devices.csv, reads the gputils header
that its register map came from (its own, or its sibling's) and keeps the
names and numbers that a program in Microchip's assembler dialect takes
from a processor header besides registers and bits:

  - config_symbols.csv: each configuration symbol (`_WDT_OFF`), its value,
    and the name of the configuration word it belongs to (`_CONFIG`,
    `_CONFIG1`, `_CONFIG2`);
  - locations.csv: the program-memory addresses the header names: the
    configuration words, the ID locations and the device ID;
  - maxram.csv and badram.csv: the highest data-memory address and the
    unimplemented ranges below it, as the __MAXRAM and __BADRAM lines give
    them.

Every other line of the header must be something already known: a register
or bit of registers.csv and bits.csv with the same value, W and F, the
listing switches and the processor check. Anything else stops the script
with an error, so that nothing a header defines is silently lost. Comments
and other text of the headers are never kept.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tarvek_tools.csvfile import read_csv, write_csv  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HEADERS = "/usr/share/gputils/header"

SECTION = re.compile(r"^;-{3,}\s*(.*?)\s*-*\s*$")
EQU = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*)\s+EQU\s+H'([0-9A-Fa-f]+)'$", re.I)
HEXNUM = r"H'([0-9A-Fa-f]+)'"
MAXRAM = re.compile(r"^__MAXRAM\s+" + HEXNUM + r"$", re.I)
BADRAM = re.compile(r"^__BADRAM\s+(.*)$", re.I)
RANGE = re.compile(r"^" + HEXNUM + r"(?:\s*-\s*" + HEXNUM + r")?$")
# Lines that define nothing: the listing switches and the check that the
# header belongs to the selected processor.
IGNORED = re.compile(r"^(LIST|NOLIST|ENDIF|IFNDEF\s+__\w+|MESSG\s+\".*\")$", re.I)


def parse_header(path, registers, bits):
    """Return (config symbols [(word, name, value)], locations [(name, address)],
    maxram, badram [(start, end)]) of the header at path.

    registers is {name: address} and bits {name: set of numbers} of the
    device's register map: an EQU of a register or bit section must be one
    of them.
    """
    config, locations, badram, loose = [], [], [], []
    maxram = None
    mode = None

    def fail(number, what):
        raise SystemExit("extract_vendor.py: %s:%d: %s" % (path, number, what))

    for number, raw in enumerate(open(path, encoding="latin-1"), 1):
        line = raw.rstrip("\r\n")
        if re.match(r"^;=+", line):
            mode = None
            continue
        m = SECTION.match(line)
        if m:
            title = m.group(1)
            word = re.fullmatch(r"(CONFIG\d*) Options", title)
            if title == "Register Files" or re.fullmatch(r"Bank\d+", title):
                mode = ("reg",)
            elif word:
                mode = ("config", "_" + word.group(1))
            elif title in ("DEVID Equates", "IDLOC Equates"):
                mode = ("location",)
            else:
                mode = ("bits",)
            continue
        text = line.split(";", 1)[0].strip()
        if not text or IGNORED.match(text):
            continue
        m = MAXRAM.match(text)
        if m:
            if maxram is not None:
                fail(number, "a second __MAXRAM")
            maxram = int(m.group(1), 16)
            continue
        m = BADRAM.match(text)
        if m:
            for part in m.group(1).split(","):
                r = RANGE.match(part.strip())
                if not r:
                    fail(number, "a __BADRAM range that is not H'start'-H'end'")
                start = int(r.group(1), 16)
                end = int(r.group(2), 16) if r.group(2) else start
                if end < start:
                    fail(number, "a __BADRAM range that ends before it starts")
                badram.append((start, end))
            continue
        m = EQU.match(text)
        if not m:
            fail(number, "a line that is neither EQU nor a known directive")
        name, value = m.group(1), int(m.group(2), 16)
        if mode is None:
            if name in ("W", "F") and value == (name == "F"):
                continue
            if re.fullmatch(r"_CONFIG\d*", name):
                locations.append((name, value))
                continue
            if name.startswith("_") and value > 0xFF:
                # The PIC14000's header lists its configuration symbols
                # outside any section and names no configuration word.
                loose.append((number, name, value))
                continue
            fail(number, "%s outside any section" % name)
        elif mode[0] == "reg":
            if registers.get(name) != value:
                fail(number, "register %s is not in registers.csv with this address" % name)
        elif mode[0] == "bits":
            if value not in bits.get(name, ()):
                fail(number, "bit %s is not in bits.csv with this number" % name)
        elif mode[0] == "config":
            config.append((mode[1], name, value))
        else:
            locations.append((name, value))

    if loose:
        if config or locations:
            fail(loose[0][0], "%s outside the configuration sections" % loose[0][1])
        config = [("_CONFIG", name, value) for _, name, value in loose]
    if maxram is None:
        raise SystemExit("extract_vendor.py: %s has no __MAXRAM" % path)
    words = {name for name, _ in locations}
    for word, name, _ in config:
        if word not in words and not loose:
            raise SystemExit("extract_vendor.py: %s: %s of %s, which the header does not define"
                             % (path, name, word))
    return config, locations, maxram, badram


def unique(rows, what, path):
    """rows without repeats of a name with the same value; a name with two
    values is an error."""
    seen, out = {}, []
    for row in rows:
        name, value = row[-2], row[-1]
        if name in seen:
            if seen[name] != value:
                raise SystemExit("extract_vendor.py: %s: %s %s has two values" % (path, what, name))
            continue
        seen[name] = value
        out.append(row)
    return out


def collect(headers, data_dir):
    devices = read_csv(os.path.join(data_dir, "devices.csv"))
    registers, bits = defaultdict(dict), defaultdict(lambda: defaultdict(set))
    for r in read_csv(os.path.join(data_dir, "registers.csv")):
        if r["address"]:
            registers[r["device"]][r["register"]] = int(r["address"], 16)
    for b in read_csv(os.path.join(data_dir, "bits.csv")):
        bits[b["device"]][b["bit"]].add(int(b["number"]))

    out = {"config_symbols.csv": [], "locations.csv": [], "maxram.csv": [], "badram.csv": []}
    for dev in devices:
        name = dev["device"]
        path = os.path.join(headers, dev["header"])
        if not os.path.exists(path):
            raise SystemExit("extract_vendor.py: %s has no header %s" % (name, path))
        config, locations, maxram, badram = parse_header(path, registers[name], bits[name])
        all_names = defaultdict(set)
        for _, sym, value in config:
            all_names[sym].add(value)
        for loc, address in locations:
            all_names[loc].add(address)
        for sym, values in all_names.items():
            if len(values) > 1 or sym in registers[name] or sym in bits[name] or sym in ("W", "F"):
                raise SystemExit("extract_vendor.py: %s: %s is defined twice" % (path, sym))
        for word, sym, value in unique(config, "configuration symbol", path):
            out["config_symbols.csv"].append({"device": name, "word": word, "symbol": sym,
                                              "value": "0x%04X" % value})
        for loc, address in unique(locations, "location", path):
            out["locations.csv"].append({"device": name, "name": loc, "address": "0x%04X" % address})
        out["maxram.csv"].append({"device": name, "maxram": "0x%03X" % maxram})
        for start, end in badram:
            out["badram.csv"].append({"device": name, "start": "0x%03X" % start,
                                      "end": "0x%03X" % end})
    return out


COLUMNS = {
    "config_symbols.csv": ["device", "word", "symbol", "value"],
    "locations.csv": ["device", "name", "address"],
    "maxram.csv": ["device", "maxram"],
    "badram.csv": ["device", "start", "end"],
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--headers", default=HEADERS)
    parser.add_argument("--out", default=os.path.join(REPO, "data", "registers"))
    args = parser.parse_args()
    if not os.path.isdir(args.headers):
        sys.exit("extract_vendor.py: %s not found (install gputils)" % args.headers)
    tables = collect(args.headers, args.out)
    for fname, rows in tables.items():
        write_csv(os.path.join(args.out, fname), COLUMNS[fname], rows)
    print("configuration symbols %d, locations %d, MAXRAM %d, BADRAM ranges %d" % tuple(
        len(tables[f]) for f in COLUMNS))


if __name__ == "__main__":
    main()
