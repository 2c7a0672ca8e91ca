#!/usr/bin/env python3
"""Check data/devices/*.csv against gputils' device database.

Usage: tools/devices/verify.py [--data DIR] [--shared DIR] [--jobs N]

1. Re-derives every device row and fuse row from gpasm (as extract.py does)
   and prints each field that differs from the committed CSVs.
2. Assembles CONFIG directives with gpasm for every fuse setting of every
   device and checks the configuration words against the committed mask,
   value and erased default.
3. Prints, for information, fuse rows whose equate in gputils' header files
   is missing or different.
4. Checks the shared reference data (default: ../shared/devices beside the
   repository, else /work/shared/devices) against the same database and
   prints every disagreement. These do not change the exit status.

Exit status: 0 when the committed data agrees with gpasm, 1 when it does
not, 77 (printing "skipped") when gpasm is not installed.
"""

import argparse
import concurrent.futures
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import gputils_db as db  # noqa: E402
from tarvek_tools.csvfile import read_csv_table  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SKIPPED = 77


def by_device(fuse_rows):
    out = {}
    for f in fuse_rows:
        out.setdefault(f["device"], []).append(f)
    return out


def same_number(a, b):
    """True if a and b are the same list of hex numbers written differently."""
    try:
        return [int(x, 16) for x in a.split(";")] == [int(x, 16) for x in b.split(";")]
    except ValueError:
        return False


def compare(label, derived_rows, derived_fuses, rows, columns, fuse_rows, skip_columns=()):
    """Print every disagreement between a data set and the derived one;
    return how many there were."""
    problems = 0

    def report(text):
        nonlocal problems
        problems += 1
        print("  %s: %s" % (label, text))

    derived = {r["device"]: r for r in derived_rows}
    seen = set()
    for r in rows:
        d = derived.get(r["device"])
        seen.add(r["device"])
        if d is None:
            report("%s: not a device gputils gives facts for" % r["device"])
            continue
        for c in columns:
            if c in skip_columns or c not in d:
                continue
            if r[c] != d[c]:
                how = " (same value, written differently)" if same_number(r[c], d[c]) else ""
                report("%s %s: %r, gputils %r%s" % (r["device"], c, r[c], d[c], how))
    if label == "committed":
        for name in derived:
            if name not in seen:
                report("%s: missing" % name)

    mine, theirs = by_device(derived_fuses), by_device(fuse_rows)
    fuse_columns = db.FUSE_COLUMNS[1:]
    for device in sorted(set(theirs) | (set(mine) if label == "committed" else set()), key=db.natural_key):
        if device not in seen:
            continue
        a = [tuple(f[c] for c in fuse_columns) for f in theirs.get(device, [])]
        b = [tuple(f[c] for c in fuse_columns) for f in mine.get(device, [])]
        if a == b:
            continue
        only_a = [x for x in a if x not in b]
        only_b = [x for x in b if x not in a]
        for x in only_a:
            report("%s fuse row %s not in gputils" % (device, ",".join(x)))
        for x in only_b:
            report("%s fuse row %s from gputils missing" % (device, ",".join(x)))
        if not only_a and not only_b:
            report("%s fuse rows in another order than gputils gives" % device)
    return problems


def config_probes(name, row, fuses):
    """Sources that set every field of a device, each to its k-th setting,
    with the configuration words they must give. Fields whose bits overlap
    (alternative names for the same bits) go to separate sources, as gpasm
    refuses both in one."""
    core_mask = db.CORE_MASK[row["core"]]
    addresses = row["config_addresses"].split(";")
    defaults = [int(x, 16) & core_mask for x in row["config_erased_default"].split(";")]
    fields = {}
    for f in fuses:
        fields.setdefault((f["config_address"], f["field"]), []).append(f)
    layers = []  # each: {(address, field): settings}, no two fields overlapping
    for key, settings in fields.items():
        mask = int(settings[0]["mask"], 16)
        for layer in layers:
            if not any(a == key[0] and int(s[0]["mask"], 16) & mask for (a, _), s in layer.items()):
                layer[key] = settings
                break
        else:
            layers.append({key: settings})
    probes = []
    for layer in layers:
        depth = max(len(v) for v in layer.values())
        for k in range(depth):
            words = dict(zip(addresses, defaults))
            lines = [" list p=%s" % db.bare(name)]
            for (address, field), settings in layer.items():
                f = settings[k % len(settings)]
                lines.append(" config %s = %s" % (field, f["setting"]))
                words[address] = (words[address] & ~int(f["mask"], 16)) | int(f["value"], 16)
            probes.append(("\n".join(lines + [" end", ""]), {int(a, 16): w for a, w in words.items()}))
    return probes


def check_config(name, row, fuses):
    problems = []
    for source, expected in config_probes(name, row, fuses):
        messages, words = db.assemble(source)
        if "rror" in messages:
            problems.append("%s: gpasm refuses %s: %s" % (row["device"], source.split("\n")[1:-2], messages.strip()))
            continue
        for address, word in expected.items():
            got = words.get(address)
            if got != word:
                problems.append("%s: %s gives 0x%s at 0x%X, the data says 0x%X"
                                % (row["device"], "; ".join(source.split("\n")[1:-2]).strip(),
                                   "%X" % got if got is not None else "nothing", address, word))
    return problems


def find_shared(option):
    if option:
        return option
    for candidate in (os.path.join(os.path.dirname(REPO), "shared", "devices"), "/work/shared/devices"):
        if os.path.exists(os.path.join(candidate, "devices.csv")):
            return candidate
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default=os.path.join(REPO, "data", "devices"))
    parser.add_argument("--shared", default=None)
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
    derived_rows, derived_fuses, _, _ = db.collect(gpsim_set)

    if not os.path.exists(os.path.join(args.data, "devices.csv")):
        print("FAILED: no devices.csv in %s" % args.data)
        return 1
    columns, rows = read_csv_table(os.path.join(args.data, "devices.csv"))
    fuse_columns, fuse_rows = read_csv_table(os.path.join(args.data, "fuses.csv"))
    failures = 0
    if columns != db.DEVICE_COLUMNS or fuse_columns != db.FUSE_COLUMNS:
        print("  committed: columns differ from extract.py's")
        failures += 1
    print("committed data against gpasm's database:")
    failures += compare("committed", derived_rows, derived_fuses, rows, db.DEVICE_COLUMNS, fuse_rows, skip)

    print("CONFIG directives assembled with gpasm:")
    names = {db.display_name(n): n for n in db.gpasm_names()}
    fuses = by_device(fuse_rows)
    jobs = [(names[r["device"]], r, fuses[r["device"]]) for r in rows
            if r["device"] in names and r["device"] in fuses]
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for problems in pool.map(lambda j: check_config(*j), jobs):
            for p in problems:
                print("  " + p)
            failures += len(problems)
    print("  %d devices checked" % len(jobs))

    print("gputils' headers against the fuse rows (information):")
    for r in rows:
        if r["device"] in names:
            for p in db.header_check(names[r["device"]], r["core"], fuses.get(r["device"], [])):
                print("  " + p)

    shared = find_shared(args.shared)
    if shared is None:
        print("shared reference data not found: not checked")
    else:
        print("shared reference data (%s) against gpasm's database (information):" % shared)
        s_columns, s_rows = read_csv_table(os.path.join(shared, "devices.csv"))
        _, s_fuses = read_csv_table(os.path.join(shared, "fuses.csv"))
        n = compare("shared", derived_rows, derived_fuses, s_rows, s_columns, s_fuses, skip)
        print("  %d disagreements" % n)

    if failures:
        print("FAILED: %d disagreements between the committed data and gpasm" % failures)
        return 1
    print("OK: the committed data agrees with gpasm")
    return 0


if __name__ == "__main__":
    sys.exit(main())
