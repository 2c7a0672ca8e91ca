#!/usr/bin/env python3
"""Write data/devices/enhanced/devices.csv and fuses.csv: the enhanced
mid-range devices of gputils' device database.

Usage: tools/devices/extract_enhanced.py [--out DIR]

Needs gpasm (gputils 1.4.0 was used for the committed data) and its
/usr/share/gputils/{lkr,header}; gpsim, if installed, fills gpsim_supports.
Prints the devices left out and, per device, where gputils' own sources
disagree with each other.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import enhanced_db as edb  # noqa: E402
import gputils_db as db  # noqa: E402
from tarvek_tools.csvfile import write_csv  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(REPO, "data", "devices", "enhanced"))
    args = parser.parse_args()
    if not db.gpasm_path():
        sys.exit("extract_enhanced.py: gpasm not found (install gputils)")
    print("using", db.gpasm_version())
    gpsim_set = db.gpsim_processors()
    if gpsim_set is None:
        print("gpsim not found: gpsim_supports left empty")
    rows, fuses, notes, left_out = edb.collect(gpsim_set)
    os.makedirs(args.out, exist_ok=True)
    write_csv(os.path.join(args.out, "devices.csv"), edb.DEVICE_COLUMNS, rows)
    write_csv(os.path.join(args.out, "fuses.csv"), edb.FUSE_COLUMNS, fuses)
    print("devices: %d; fuse rows: %d" % (len(rows), len(fuses)))
    print("left out:")
    for name, why in left_out:
        print("  %-14s %s" % (name, why))
    if notes:
        print("gputils' sources disagree:")
        for device, items in notes.items():
            for item in items:
                print("  %-14s %s" % (device, item))


if __name__ == "__main__":
    main()
