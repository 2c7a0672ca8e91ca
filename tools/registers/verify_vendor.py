#!/usr/bin/env python3
"""Check the headers of include/microchip/ against gputils' own, with gpasm.

Usage: tools/registers/verify_vendor.py [--ours DIR] [--data DIR] [DEVICE...]

For every device of data/registers/devices.csv (or the ones named), gpasm
assembles the same two programs twice: once with gputils' header for the
device, once with ours found first through -I.

  1. A program that selects the processor, includes the header, sets every
     configuration word with __CONFIG to all its symbols ANDed together,
     selects the bank of the highest register with banksel (not on the
     12-bit parts with eight banks, PIC12F520 and PIC16F59, where gpasm
     1.4.0's banksel stops on an assertion) and writes it,
     writes every register (`movwf REG`) and sets every bit (`bsf REG, BIT`;
     `movlw 1 << BIT` for the bits of the 12-bit core's OPTION and TRIS
     registers). Both runs must succeed and give the same HEX file and the
     same messages, and their listings' symbol tables must be the same
     apart from our header's guard (a #define), which must be there: every
     name that gputils' header defines, ours defines with the same value,
     and nothing else.
  2. The __MAXRAM value and the addresses that the __BADRAM lines name must
     be the same in both headers (read from the files), and a program that
     writes every data-memory address from 0 to one past
     __MAXRAM (`movwf H'addr'`): gpasm's warnings about unimplemented and
     out-of-range addresses come from __MAXRAM and __BADRAM, so both runs
     must print the same messages and end with the same status.

A device whose register map is a sibling's (no gputils header of its own) is
assembled as the sibling: gputils' header is the sibling's, ours is the
device's own file.

Exit status 0 when all agree, 1 when not (each difference is printed), 77
when gpasm or gputils' headers are not installed ("skipped"), except under
CI=true, where that is a failure.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tarvek_tools.csvfile import read_csv  # noqa: E402
from gen_vendor_inc import Tables, guard_name  # noqa: E402
from extract_vendor import BADRAM, MAXRAM, RANGE  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HEADERS = "/usr/share/gputils/header"
OURS = os.path.join(REPO, "include", "microchip")


def processor(header):
    """gpasm's processor name for a gputils header: 16f628a, rf675f."""
    name = header[:-len(".inc")]
    return name[1:] if name.startswith("p") else name


def program(dev, t, include):
    """The source of program 1 for the device, including `include`."""
    name = dev["device"]
    out = ["        LIST    P=%s" % processor(dev["header"]),
           "        #include <%s>" % include]
    words = []
    for word, _, _ in t.config[name]:
        if word not in words:
            words.append(word)
    locations = dict(t.locations[name])
    for word in words:
        value = " & ".join(s for w, s, _ in t.config[name] if w == word)
        if len(words) > 1:
            out.append("        __CONFIG %s, %s" % (word, value))
        else:
            out.append("        __CONFIG %s" % value)
        if word not in locations and len(words) > 1:
            raise SystemExit("verify_vendor.py: %s: no address for %s" % (name, word))
    out.append("        ORG     0")
    registers = [(r, a) for r, a in t.registers[name] if a is not None]
    high = max(registers, key=lambda r: r[1])[0]
    if int(dev["banks"]) <= 4:
        out.append("        banksel %s" % high)
    out.append("        movwf   %s" % high)
    for reg, _ in registers:
        out.append("        movwf   %s" % reg)
    addressed = dict(registers)
    for reg, bit, _ in t.bits[name]:
        if reg in addressed:
            out.append("        bsf     %s, %s" % (reg, bit))
        else:
            out.append("        movlw   1 << %s" % bit)
    out.append("        END")
    return "\n".join(out) + "\n"


def ram_program(dev, t, include):
    """The source of program 2: every data-memory address written once."""
    out = ["        LIST    P=%s" % processor(dev["header"]),
           "        #include <%s>" % include,
           "        ORG     0"]
    for address in range(t.maxram[dev["device"]] + 2):
        out.append("        movwf   H'%X'" % address)
    out.append("        END")
    return "\n".join(out) + "\n"


def run_gpasm(gpasm, work, source, include_dir):
    """(status, messages, hex text, {symbol: value}) of one gpasm run in work."""
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "t.asm"), "w") as f:
        f.write(source)
    args = [gpasm, "t.asm"]
    if include_dir:
        args[1:1] = ["-I", include_dir]
    run = subprocess.run(args, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, errors="replace")
    hex_path = os.path.join(work, "t.hex")
    hex_text = open(hex_path).read() if os.path.exists(hex_path) else None
    symbols = {}
    lst = os.path.join(work, "t.lst")
    if os.path.exists(lst):
        in_table = False
        for line in open(lst, encoding="latin-1"):
            if line.startswith("SYMBOL TABLE"):
                in_table = True
            elif line.startswith("MEMORY USAGE MAP"):
                in_table = False
            elif in_table:
                m = re.match(r"^(\S+)\s+([0-9A-Fa-f]{8})\s*$", line)
                if m:
                    symbols[m.group(1)] = int(m.group(2), 16)
                m = re.match(r"^([A-Za-z_]\w*)\s*$", line)
                if m:
                    symbols[m.group(1)] = "#define"
    for f in ("t.hex", "t.lst", "t.cod", "t.o"):
        if os.path.exists(os.path.join(work, f)):
            os.remove(os.path.join(work, f))
    return run.returncode, run.stdout, hex_text, symbols


def ram_limits(path):
    """(__MAXRAM, set of the addresses __BADRAM names) of a header file."""
    maxram, bad = [], set()
    for line in open(path, encoding="latin-1"):
        text = line.split(";", 1)[0].strip()
        m = MAXRAM.match(text)
        if m:
            maxram.append(int(m.group(1), 16))
        m = BADRAM.match(text)
        if m:
            for part in m.group(1).split(","):
                r = RANGE.match(part.strip())
                start = int(r.group(1), 16)
                bad.update(range(start, int(r.group(2) or r.group(1), 16) + 1))
    return maxram, bad


def show(value):
    return value if isinstance(value, str) else "0x%X" % value


def check_device(gpasm, dev, t, ours, work):
    """The differences found for one device, as text lines."""
    name = dev["device"]
    problems = []

    def bad(text):
        problems.append("%s: %s" % (name, text))

    if not os.path.exists(os.path.join(ours, dev["include"])):
        return ["%s: %s is missing" % (name, os.path.join(ours, dev["include"]))]
    theirs_dir, ours_dir = os.path.join(work, name, "theirs"), os.path.join(work, name, "ours")

    st, msg, hex_t, sym_t = run_gpasm(gpasm, theirs_dir, program(dev, t, dev["header"]), None)
    so, mso, hex_o, sym_o = run_gpasm(gpasm, ours_dir, program(dev, t, dev["include"]), ours)
    if st != 0:
        bad("gpasm fails with gputils' header:\n" + msg)
    if so != 0:
        bad("gpasm fails with our header:\n" + mso)
    if hex_t != hex_o:
        bad("the HEX files differ")
    if msg != mso:
        bad("the messages differ:\n--- gputils' header\n%s--- ours\n%s" % (msg, mso))
    guard = guard_name(dev["include"])
    if sym_o.get(guard) != "#define":
        bad("the listing has no #define %s: our header was not the one read" % guard)
    sym_o.pop(guard, None)
    for symbol in sorted(set(sym_t) | set(sym_o)):
        if symbol not in sym_o:
            bad("%s = %s in gputils' header is not defined in ours" % (symbol, show(sym_t[symbol])))
        elif symbol not in sym_t:
            bad("%s = %s in our header is not defined in gputils'" % (symbol, show(sym_o[symbol])))
        elif sym_t[symbol] != sym_o[symbol]:
            bad("%s is %s in gputils' header, %s in ours" % (symbol, show(sym_t[symbol]),
                                                            show(sym_o[symbol])))

    theirs_ram = ram_limits(os.path.join(HEADERS, dev["header"]))
    ours_ram = ram_limits(os.path.join(ours, dev["include"]))
    if theirs_ram != ours_ram:
        def limits(ram):
            return "__MAXRAM %s and %d __BADRAM addresses" % (
                " ".join("0x%X" % m for m in ram[0]) or "missing", len(ram[1]))

        bad("%s in gputils' header, %s in ours" % (limits(theirs_ram), limits(ours_ram)))
    st, msg, _, _ = run_gpasm(gpasm, theirs_dir, ram_program(dev, t, dev["header"]), None)
    so, mso, _, _ = run_gpasm(gpasm, ours_dir, ram_program(dev, t, dev["include"]), ours)
    if (st, msg) != (so, mso):
        bad("the RAM limits differ: messages of writing every address:\n"
            "--- gputils' header (status %d)\n%s--- ours (status %d)\n%s" % (st, msg, so, mso))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ours", default=OURS)
    parser.add_argument("--data", default=os.path.join(REPO, "data", "registers"))
    parser.add_argument("devices", nargs="*")
    args = parser.parse_args()
    gpasm = shutil.which("gpasm")
    if not gpasm or not os.path.isdir(HEADERS):
        what = "gpasm or %s not found (install gputils)" % HEADERS
        if os.environ.get("CI") == "true":
            print("FAIL: %s (required when CI=true)" % what)
            sys.exit(1)
        print("skipped: " + what)
        sys.exit(77)

    t = Tables(args.data)
    wanted = {d.upper().replace("PIC", "", 1) for d in args.devices}
    selected = [d for n, d in t.devices.items()
                if not wanted or n.upper().replace("PIC", "", 1) in wanted]
    if wanted and not selected:
        sys.exit("verify_vendor.py: no such device")
    with tempfile.TemporaryDirectory() as work:
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda d: check_device(gpasm, d, t, args.ours, work), selected))
    failed = [r for r in results if r]
    for r in failed:
        print("\n".join(r))
    print("verify_vendor: %d devices agree with gputils, %d differ"
          % (len(selected) - len(failed), len(failed)))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
