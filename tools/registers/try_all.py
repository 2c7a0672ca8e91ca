#!/usr/bin/env python3
"""Assemble every register include file with tarvek and check what it defines.

Usage: tools/registers/try_all.py TARVEK [--include DIR] [--data DIR] [DEVICE...]

For each device of data/registers/devices.csv (or the ones named), writes
small programs that select the device, include its file twice (the second
time must define nothing) and use every name of the register map in an
instruction:

    incf    INDF, F                 ; and movf INDF, W: the destinations
    movwf   TRISB & 0x7F            ; every register with an address,
    movlw   TRISB / 0x80            ; and its bank
    bsf     STATUS & 0x7F, RP0      ; every bit of such a register
    movlw   1 << T0CS               ; every bit of a register without address
    movwf   GPR_BANK1_START & 0x7F  ; every RAM bound, and its bank
    movlw   GPR_BANK1_START / 0x80

Each run must print nothing at all (tarvek runs with -w2, so warnings count)
but the warnings of the bank and page checks, which follow the code: the
programs are lists of instructions, read and never run; nor the warning
that they set no CONFIG), and exit with 0, and every word of the object file must encode the address,
bank and bit number of data/registers/. The programs are cut into pieces of
at most 200 instructions, which fit every device's program memory.

A device that this tarvek does not know yet ("Invalid PIC device type") is
tried under a stand-in device of the same core (PIC16F84 or PIC16C54): that
checks that its file assembles and defines the right values.

Prints one line per failure and a closing line "try_all: N passed, N failed";
exit status 0 when all devices passed, 1 otherwise.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
from collections import OrderedDict, defaultdict

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tarvek_tools.csvfile import read_csv  # noqa: E402
from tarvek_tools.intel_hex import read_words  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHUNK = 200
STAND_IN = {"14-bit": "pic16f84", "12-bit": "pic16c54"}

# Base words of the instructions used, and how the operands go in.
ENCODE = {
    "14-bit": {
        "movwf": lambda f: 0x0080 | f,
        "movlw": lambda k: 0x3000 | (k & 0xFF),
        "bsf": lambda f, b: 0x1400 | (b << 7) | f,
        "incf": lambda f, d: 0x0A00 | (0x80 if d else 0) | f,
        "movf": lambda f, d: 0x0800 | (0x80 if d else 0) | f,
    },
    "12-bit": {
        "movwf": lambda f: 0x020 | f,
        "movlw": lambda k: 0xC00 | (k & 0xFF),
        "bsf": lambda f, b: 0x500 | (b << 5) | f,
        "incf": lambda f, d: 0x280 | (0x20 if d else 0) | f,
        "movf": lambda f, d: 0x200 | (0x20 if d else 0) | f,
    },
}


def defined_names(path):
    """The names an include file defines with EQU (its lines `NAME equ VALUE`)."""
    names = set()
    for line in open(path):
        m = re.match(r"^([A-Za-z_.][A-Za-z0-9_.]*)\s+equ\s", line, re.I)
        if m:
            names.add(m.group(1))
    return names


def statements(dev, registers, bits, gpr_names, names):
    """[(source line, expected word)] using every name of the device's map."""
    core = dev["core"]
    mask = 0x7F if core == "14-bit" else 0x1F
    enc = ENCODE[core]
    out = [("incf    INDF, F", enc["incf"](0, 1)), ("movf    INDF, W", enc["movf"](0, 0))]
    problems = []

    def pick(*candidates):
        for c in candidates:
            if c in names:
                return c
        problems.append("no name for %s" % candidates[0])
        return None

    reg_symbol = {}
    for reg, address in registers:
        if address is None:
            continue
        sym = pick(reg, reg + "_REG")
        if sym is None:
            continue
        reg_symbol[reg] = (sym, address)
        out.append(("movwf   %s & 0x%02X" % (sym, mask), enc["movwf"](address & mask)))
        out.append(("movlw   %s / 0x%02X" % (sym, mask + 1), enc["movlw"](address // (mask + 1))))
    for reg, bit, number in bits:
        sym = pick("%s_%s" % (reg, bit), "%s_REG_%s" % (reg, bit), bit)
        if sym is None:
            continue
        if reg in reg_symbol:
            rsym, address = reg_symbol[reg]
            out.append(("bsf     %s & 0x%02X, %s" % (rsym, mask, sym),
                        enc["bsf"](address & mask, number)))
        else:
            out.append(("movlw   1 << %s" % sym, enc["movlw"](1 << number)))
    for sym, value in gpr_names:
        if pick(sym) is None:
            continue
        out.append(("movwf   %s & 0x%02X" % (sym, mask), enc["movwf"](value & mask)))
        out.append(("movlw   %s / 0x%02X" % (sym, mask + 1), enc["movlw"](value // (mask + 1))))
    return out, problems


def gpr_names(ranges, bank_size, banks):
    """The RAM bound names of a device and their values (see gen_inc.py)."""
    by_bank = defaultdict(list)
    for start, end, seen in ranges:
        by_bank[start // bank_size].append((start, end))
    out = []
    for bank in sorted(by_bank):
        out.append(("GPR_BANK%d_START" % bank, min(s for s, _ in by_bank[bank])))
        out.append(("GPR_BANK%d_END" % bank, max(e for _, e in by_bank[bank])))
    for start, end, seen in ranges:
        if seen == "bank all" and banks > 1:
            out += [("GPR_SHARED_START", start), ("GPR_SHARED_END", end)]
    return out


CHECK_WARNING = re.compile(r"Warning: (No CONFIG: |Computed jump with|Checks stop at|Register ([A-Za-z0-9_]+ \(0x[0-9A-F]+, |0x[0-9A-F]+ \()bank)")
CONTEXT = re.compile(r"(\(Macro .*\) )?File '.*' at line \d+:$")


def without_check_warnings(lines):
    """The messages but the checks' warnings, each with its two context lines."""
    kept, i = [], 0
    while i < len(lines):
        block = lines[i:i + 3] if CONTEXT.match(lines[i]) else lines[i:i + 1]
        if not CHECK_WARNING.match(block[-1]):
            kept += block
        i += len(block)
    return kept


def assemble(tarvek, include_dir, work, device, include, lines):
    """Run tarvek on one program; return (messages, words or None, unknown device)."""
    src = os.path.join(work, "try.asm")
    hexfile = os.path.join(work, "try.hex")
    if os.path.exists(hexfile):
        os.remove(hexfile)
    with open(src, "w") as f:
        f.write("        device  %s\n" % device)
        f.write("        include \"%s\"\n" % include)
        f.write("        include \"%s\"\n" % include)
        f.write("        org     0\n")
        for line in lines:
            f.write("        %s\n" % line)
    run = subprocess.run([tarvek, "-w2", "-o" + hexfile, src], cwd=include_dir,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    messages = (run.stdout + run.stderr).strip()
    kept = without_check_warnings(messages.splitlines())
    if len(kept) == 1 and re.fullmatch(r"\d+ warnings?", kept[0]):
        kept = []
    messages = "\n".join(kept)
    if run.returncode != 0 and not messages:
        messages = "exit status %d" % run.returncode
    unknown = "Invalid PIC device type" in messages
    words = read_words(hexfile) if os.path.exists(hexfile) else None
    return messages, words, unknown


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tarvek")
    parser.add_argument("--include", default=os.path.join(REPO, "include"))
    parser.add_argument("--data", default=os.path.join(REPO, "data", "registers"))
    parser.add_argument("devices", nargs="*")
    args = parser.parse_args()
    tarvek = os.path.abspath(args.tarvek)
    include_dir = os.path.abspath(args.include)

    devices = OrderedDict((d["device"], d) for d in read_csv(os.path.join(args.data, "devices.csv")))
    registers, bits, gpr = defaultdict(list), defaultdict(list), defaultdict(list)
    for r in read_csv(os.path.join(args.data, "registers.csv")):
        registers[r["device"]].append((r["register"], int(r["address"], 16) if r["address"] else None))
    for b in read_csv(os.path.join(args.data, "bits.csv")):
        bits[b["device"]].append((b["register"], b["bit"], int(b["number"])))
    for g in read_csv(os.path.join(args.data, "gpr.csv")):
        gpr[g["device"]].append((int(g["start"], 16), int(g["end"], 16), g["banks"]))

    wanted = {d.upper().replace("PIC", "", 1) for d in args.devices}
    passed = failed = stand_ins = 0
    with tempfile.TemporaryDirectory() as work:
        for name, dev in devices.items():
            if wanted and name.upper().replace("PIC", "", 1) not in wanted:
                continue
            path = os.path.join(include_dir, dev["include"])
            if not os.path.exists(path):
                print("%s: %s missing" % (name, path))
                failed += 1
                continue
            stmts, problems = statements(
                dev, registers[name], bits[name],
                gpr_names(gpr[name], int(dev["bank_size"]), int(dev["banks"])),
                defined_names(path))
            device = name.lower()
            for start in range(0, len(stmts), CHUNK):
                piece = stmts[start:start + CHUNK]
                messages, words, unknown = assemble(
                    tarvek, include_dir, work, device, dev["include"], [s for s, _ in piece])
                if unknown and device != STAND_IN[dev["core"]] and start == 0:
                    device = STAND_IN[dev["core"]]
                    stand_ins += 1
                    messages, words, unknown = assemble(
                        tarvek, include_dir, work, device, dev["include"], [s for s, _ in piece])
                if messages:
                    text = messages.replace("\n", " | ")
                    problems.append("under %s: %s" % (device, text[:400]))
                    break
                for i, (line, word) in enumerate(piece):
                    if words is None or words.get(i) != word:
                        problems.append("under %s: `%s` gave %s, expected 0x%04X" % (
                            device, line,
                            "nothing" if words is None or i not in words else "0x%04X" % words[i],
                            word))
                        break
            if problems:
                failed += 1
                for p in problems[:5]:
                    print("%s: %s" % (name, p))
            else:
                passed += 1
    print("%d devices tried under a stand-in device (not known to this tarvek)" % stand_ins)
    print("try_all: %d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
