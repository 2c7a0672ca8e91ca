#!/usr/bin/env python3
"""Check data/devices/enhanced/*.csv against gputils' device database.

Usage: tools/devices/verify_enhanced.py [--data DIR] [--jobs N]

1. Re-derives every enhanced mid-range device row and fuse row from gpasm
   (as extract_enhanced.py does) and prints each field that differs from the
   committed CSVs.
2. Assembles, for every device, CONFIG directives for every fuse setting and
   checks the configuration words against the committed mask, value and
   erased default; and probes where gpasm puts the ID words (__IDLOCS), the
   data EEPROM bytes (DE from the first EEPROM address, one byte a HEX word)
   and where its program memory ends.
3. Prints, for information, fuse rows whose equate in gputils' header files
   is missing or different.

Exit status: 0 when the committed data agrees with gpasm, 1 when it does
not, 77 (printing "skipped") when gpasm is not installed.
"""

import argparse
import concurrent.futures
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import enhanced_db as edb  # noqa: E402
import gputils_db as db  # noqa: E402
import verify  # noqa: E402
from tarvek_tools.csvfile import read_csv_table  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SKIPPED = 77


def gpasm_program_words(row):
    """The program size gpasm accepts: the row's, unless its special column
    says gputils limits it."""
    m = re.search(r"limits program memory to (\d+) words", row["special"])
    return int(m.group(1)) if m else int(row["program_words"])


def check_memory(name, row):
    """ID words, data EEPROM and the end of program memory as gpasm places
    them, against the row."""
    problems = []
    device = row["device"]
    p = db.bare(name)

    lo, hi = (int(x, 16) for x in row["id_locations"].split("-"))
    _, words = db.assemble(" list p=%s\n __idlocs 0x1234\n end\n" % p)
    got = {a: w for a, w in words.items() if lo <= a <= hi}
    if got != {lo: 1, lo + 1: 2, lo + 2: 3, lo + 3: 4} or hi != lo + 3:
        problems.append("%s: __idlocs 0x1234 gives %s, the data says ID words %s"
                        % (device, {hex(a): hex(w) for a, w in words.items()}, row["id_locations"]))

    size = int(row["data_eeprom_bytes"])
    if size:
        start, end = (int(x, 16) for x in row["eeprom_hex_range"].split("-"))
        byte_lo, byte_hi = (int(x, 16) for x in row["eeprom_hex_byte_range"].split("-"))
        if (byte_lo, byte_hi) != (2 * start, 2 * end + 1) or end - start + 1 != size:
            problems.append("%s: EEPROM columns disagree with each other" % device)
        data = [(i * 7 + 1) & 0xFF for i in range(size)]
        lines = ["  de %s" % ", ".join("0x%02X" % b for b in data[i:i + 16]) for i in range(0, size, 16)]
        msgs, words = db.assemble(" list p=%s\n org 0x%X\n%s\n end\n" % (p, start, "\n".join(lines)))
        expected = {start + i: b for i, b in enumerate(data)}
        if {a: w for a, w in words.items() if a >= start} != expected:
            problems.append("%s: %d EEPROM bytes from 0x%X do not land one a word at %s"
                            % (device, size, start, row["eeprom_hex_range"]))
        warned = "exceeds" in msgs
        if warned != ("warns that data EEPROM" in row["special"]):
            problems.append("%s: gpasm %s on EEPROM data: %s" % (device, "warns" if warned else "does not warn",
                                                                   msgs.strip()))
        if not warned:
            msgs, _ = db.assemble(" list p=%s\n org 0x%X\n%s\n de 0\n end\n" % (p, start, "\n".join(lines)))
            if "exceeds" not in msgs:
                problems.append("%s: gpasm takes an EEPROM byte beyond %d" % (device, size))

    words = gpasm_program_words(row)
    if not db.rom_address_accepted(name, words - 1) or db.rom_address_accepted(name, words):
        problems.append("%s: gpasm's program memory does not end at %d words" % (device, words))
    return problems


def header_check(name, fuses):
    """Fuse rows whose header equate _FIELD_SETTING is missing or differs
    from the word with all other bits set; the headers of these devices write
    that word with 14 or with 16 bits, and either is taken."""
    problems = []
    header = db.header_file(name)
    if not header:
        return ["no header file"]
    sections, _ = db.parse_header_config(header)
    addresses = sorted({f["config_address"] for f in fuses})
    for f in fuses:
        index = addresses.index(f["config_address"])
        section = sections[index] if index < len(sections) else {}
        key = "_%s_%s" % (f["field"], f["setting"])
        expected = (0xFFFF & ~int(f["mask"], 16)) | int(f["value"], 16)
        got = section.get(key)
        if got is None:
            problems.append("%s %s: %s not in header" % (f["device"], f["config_address"], key))
        elif got not in (expected, expected & 0x3FFF):
            problems.append("%s %s: header %s = 0x%X, fuse row gives 0x%X"
                            % (f["device"], f["config_address"], key, got, expected))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default=os.path.join(REPO, "data", "devices", "enhanced"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()

    if not db.gpasm_path() or not os.path.isdir(db.LKR_DIR):
        print("skipped: gpasm (gputils) is not installed")
        return SKIPPED
    version = db.gpasm_version()
    print("using", version)
    if "1.4.0" not in version:
        print("note: the data was derived with gpasm 1.4.0; another version may differ")

    gpsim_set = db.gpsim_processors()
    skip = ()
    if gpsim_set is None:
        print("gpsim not installed: gpsim_supports not checked")
        skip = ("gpsim_supports",)
    derived_rows, derived_fuses, _, _ = edb.collect(gpsim_set)

    if not os.path.exists(os.path.join(args.data, "devices.csv")):
        print("FAILED: no devices.csv in %s" % args.data)
        return 1
    columns, rows = read_csv_table(os.path.join(args.data, "devices.csv"))
    fuse_columns, fuse_rows = read_csv_table(os.path.join(args.data, "fuses.csv"))
    failures = 0
    if columns != edb.DEVICE_COLUMNS or fuse_columns != edb.FUSE_COLUMNS:
        print("  committed: columns differ from extract_enhanced.py's")
        failures += 1
    print("committed data against gpasm's database:")
    failures += verify.compare("committed", derived_rows, derived_fuses, rows, edb.DEVICE_COLUMNS,
                               fuse_rows, skip)

    print("CONFIG directives, ID words, data EEPROM and program memory assembled with gpasm:")
    names = {db.display_name(n): n for n in db.gpasm_names()}
    fuses = verify.by_device(fuse_rows)
    jobs = [(names[r["device"]], r, fuses.get(r["device"], [])) for r in rows if r["device"] in names]

    def check(job):
        name, row, device_fuses = job
        return verify.check_config(name, row, device_fuses) + check_memory(name, row)

    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for problems in pool.map(check, jobs):
            for p in problems:
                print("  " + p)
            failures += len(problems)
    print("  %d devices checked" % len(jobs))

    print("gputils' headers against the fuse rows (information):")
    for r in rows:
        if r["device"] in names:
            for p in header_check(names[r["device"]], fuses.get(r["device"], [])):
                print("  " + p)

    if failures:
        print("FAILED: %d disagreements between the committed data and gpasm" % failures)
        return 1
    print("OK: the committed data agrees with gpasm")
    return 0


if __name__ == "__main__":
    sys.exit(main())
