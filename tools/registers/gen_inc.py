#!/usr/bin/env python3
"""Generate include/<device>.inc, one register file per device, from data/registers/.

Usage: tools/registers/gen_inc.py [--data DIR] [--out DIR] [--check] [DEVICE...]

Writes, for every device of data/registers/devices.csv (or the ones named),
an include file in tarvek's source language that defines with EQU the
destination names W and F, every special-function register at its full
data-memory address, every named bit as its bit number, and the bounds of
the general-purpose RAM. With --check nothing is written: the exit status
is 1 when a file differs from what would be generated, and the differences
are named.

Naming rules (also in data/registers/README.md):
  - a name that is a keyword of the language (in any letter case) gets
    `_REG` appended if it is a register, and the register's name and `_` put
    in front if it is a bit;
  - a name that is not a valid symbol is left out, with a comment;
  - a bit name that two registers define with different numbers, or that is
    also the name of a register or of another symbol of the file, is defined
    as REGISTER_BIT for each register instead, with a comment;
  - a name defined twice with the same value is defined once.
"""

import argparse
import os
import re
import sys
import textwrap
from collections import OrderedDict, defaultdict

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tarvek_tools.csvfile import read_csv  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

KEYWORDS = set("""
    include macro endm exitm if else endif equ set end org ds edata config
    picid device defined streq isstr chrval opt local endlocal error
    addlw addwf andlw andwf bcf bsf btfsc btfss call clrf clrw clrwdt comf
    decf decfsz goto incf incfsz iorlw iorwf movlw movf movwf nop option
    retfie retlw return rlf rrf sleep sublw subwf swapf tris xorlw xorwf
""".split())

# The enhanced core's own mnemonics: statement words on that core only, so
# that the register files of its parts keep them free.
ENHANCED_KEYWORDS = set("""
    addfsr addwfc asrf bra brw callw lslf lsrf moviw movlb movlp movwi reset subwfb
""".split())

SYMBOL = re.compile(r"^[A-Za-z_.][A-Za-z0-9_.]{0,254}$")

NAME_WIDTH = 18


def load(data_dir):
    devices = OrderedDict((d["device"], d) for d in read_csv(os.path.join(data_dir, "devices.csv")))
    for d in devices.values():
        d["include"] = d["include"] or d.get("header", "")
    regs, bits, gpr = defaultdict(list), defaultdict(list), defaultdict(list)
    for r in read_csv(os.path.join(data_dir, "registers.csv")):
        regs[r["device"]].append((r["register"], int(r["address"], 16) if r["address"] else None))
    for b in read_csv(os.path.join(data_dir, "bits.csv")):
        bits[b["device"]].append((b["register"], b["bit"], int(b["number"])))
    for g in read_csv(os.path.join(data_dir, "gpr.csv")):
        gpr[g["device"]].append((int(g["start"], 16), int(g["end"], 16), g["banks"]))
    return devices, regs, bits, gpr


def flash_parts():
    """The devices whose register operands may be full addresses: those of
    data/devices/devices.csv that are not of tarvek's first device table."""
    path = os.path.join(REPO, "data", "devices", "devices.csv")
    enhanced = os.path.join(REPO, "data", "devices", "enhanced", "devices.csv")
    return {d["device"] for d in read_csv(path) if d["legacy"] != "yes"} | {d["device"] for d in read_csv(enhanced)}


FLASH_PARTS = flash_parts()


def is_keyword(name, enhanced=False):
    return name.lower() in KEYWORDS or (enhanced and name.lower() in ENHANCED_KEYWORDS)


def guard_name(include):
    return "_" + re.sub(r"[^A-Za-z0-9]", "_", include).upper()


def gpr_symbols(ranges, banks, bank_size, common_apart=False):
    """[(name, value, comment)] for the RAM bounds.

    GPR_BANKn_START/END: the general-purpose RAM at the addresses of bank n
    (adjacent ranges joined). GPR_SHARED_START/END: the range that every bank
    sees, on devices with more than one bank. With `common_apart` (the
    enhanced parts), that range is not counted in bank 0's.
    """
    out = []
    by_bank = defaultdict(list)
    for start, end, seen in ranges:
        if common_apart and seen == "bank all":
            continue
        by_bank[start // bank_size].append((start, end, seen))
    for bank in sorted(by_bank):
        parts = sorted(by_bank[bank])
        for a, b in zip(parts, parts[1:]):
            if a[1] + 1 != b[0]:
                raise ValueError("RAM of bank %d is not one range" % bank)
        start, end = parts[0][0], parts[-1][1]
        notes = []
        for s, e, seen in parts:
            if seen.startswith("bank ") and "+" in seen:
                others = [b for b in seen[len("bank "):].split("+") if b != str(bank)]
                notes.append("0x%02X-0x%02X is also seen from bank %s" % (
                    s, e, " and ".join(others)))
        comment = "; " + "; ".join(notes) if notes else ""
        out.append(("GPR_BANK%d_START" % bank, "0x%02X" % start, comment))
        out.append(("GPR_BANK%d_END" % bank, "0x%02X" % end, ""))
    shared = [(s, e) for s, e, seen in ranges if seen == "bank all"]
    if shared and banks > 1:
        out.append(("GPR_SHARED_START", "0x%02X" % shared[0][0], ""))
        out.append(("GPR_SHARED_END", "0x%02X" % shared[0][1], ""))
    return out


class Names:
    """The symbols of one file; refuses a name defined twice with two values."""

    def __init__(self):
        self.values = {}

    def add(self, name, value):
        if name in self.values and self.values[name] != value:
            raise ValueError("%s defined as %s and %s" % (name, self.values[name], value))
        new = name not in self.values
        self.values[name] = value
        return new


def device_check(name, include):
    """The lines that stop a program for another device, or for none yet.

    Selecting a device defines the symbol __ and the device's name as tarvek
    writes it (without the PIC prefix: __16F628A, __rfPIC12F675F);
    defined(__DEVICE) tells whether any device is selected, and __DEVICE in
    an ERROR text is its name.
    """
    bare = name[3:] if name.startswith("PIC") else name
    return [
        "",
        "; Only for the %s: another device, or none yet, is an error." % name,
        "        if      defined(__%s) == 0" % bare,
        "        if      defined(__DEVICE)",
        "        error   %s is for %s, but the device is __DEVICE" % (include, name),
        "        else",
        "        error   %s is for %s, but no device is set: put \"device %s\" before the"
        " INCLUDE, or use -pic%s" % (include, name, name.lower(), bare.lower()),
        "        endif",
        "        endif",
    ]


def equ(name, value, comment=""):
    line = "%-*s equ     %s" % (NAME_WIDTH - 1, name, value)
    if comment:
        line = "%-40s%s" % (line, comment)
    return line.rstrip()


def generate(dev, registers, bits, gpr):
    """Return (text, renames) for one device; renames lists (old, new, why)."""
    name = dev["device"]
    core = dev["core"]
    banks, bank_size = int(dev["banks"]), int(dev["bank_size"])
    include = dev["include"]
    guard = guard_name(include)
    offset_mask = 0x1F if core == "12-bit" else 0x7F
    enhanced = core == "14-bit enhanced"
    renames = []
    names = Names()
    reserved = {"W", "F", guard} | {s for s, _, _ in gpr_symbols(gpr, banks, bank_size, core == "14-bit enhanced")}

    # Registers: final names.
    reg_lines = []
    reg_name = {}
    reg_values = {}
    for reg, address in registers:
        new = reg
        if address is not None and is_keyword(reg, enhanced):
            new = reg + "_REG"
            renames.append((reg, new, "keyword"))
        if not SYMBOL.match(new):
            renames.append((reg, None, "not a valid symbol name"))
            reg_name[reg] = None
            continue
        if new in reserved:
            raise ValueError("%s: register %s clashes with a name of the file" % (name, reg))
        reg_name[reg] = new
        if address is not None:
            if new in reg_values and reg_values[new] != address:
                raise ValueError("%s: register %s at two addresses" % (name, reg))
            reg_values[new] = address

    # Bits: a name is plain when it has one number in this device and is no
    # register's or the file's own name; else REGISTER_BIT.
    numbers = defaultdict(set)
    for reg, bit, number in bits:
        numbers[bit].add(number)
    taken = set(reg_values) | reserved

    def qualified(reg, bit):
        return "%s_%s" % (reg_name.get(reg) or reg, bit)

    bit_name = {}
    for reg, bit, number in bits:
        why = None
        if is_keyword(bit, enhanced):
            why = "keyword"
        elif len(numbers[bit]) > 1:
            why = "bit of two registers with different numbers"
        elif bit in taken:
            why = "also the name of a register"
        new = qualified(reg, bit) if why else bit
        if not SYMBOL.match(new):
            renames.append((bit, None, "not a valid symbol name"))
            bit_name[(reg, bit)] = None
            continue
        if why:
            if (bit, new, why) not in renames:
                renames.append((bit, new, why))
        bit_name[(reg, bit)] = new

    out = []
    w = out.append
    no_address = [r for r, a in registers if a is None]
    addressed = [(reg_name[r], a) for r, a in registers if a is not None and reg_name.get(r)]
    banked = [(r, a) for r, a in addressed if a > offset_mask]
    tris = [(r, a) for r, a in banked if r.startswith("TRIS")]
    ports = [r for r, a in addressed if r.startswith("PORT") or r == "GPIO"]
    port = ports[0] if ports else addressed[0][0]
    def example(mnemonic, operands, comment):
        w((";         %-8s%-24s; %s" % (mnemonic, operands, comment)).rstrip())

    def para(text):
        # Keep `code` in one piece: its blanks become no-break spaces while wrapping.
        text = re.sub(r"`[^`]*`", lambda m: m.group(0).replace(" ", "\u00a0"), text)
        for line in textwrap.wrap(text, 76):
            w("; " + line.replace("\u00a0", " "))

    w("; %s: register and bit names of the %s, for tarvek" % (include, name))
    w(";")
    w("; Generated by tools/registers/gen_inc.py from data/registers/; do not edit.")
    w("; Include it in a program for this device:")
    w(";")
    w(";         device  %s" % name.lower())
    w(";         include \"%s\"" % include)
    full = name in FLASH_PARTS
    if banked and core == "14-bit":
        reg, address = (tris or banked)[0]
        rp = "RP0" if address // bank_size == 1 else "RP1"
        example("bsf", "STATUS, " + rp, "select bank %d" % (address // bank_size))
        if full:
            example("clrf", reg, "%s is 0x%02X, in bank %d" % (reg, address, address // bank_size))
        else:
            example("clrf", reg + " & 0x7F", "%s is 0x%02X" % (reg, address))
        example("bcf", "STATUS, " + rp, "back to bank 0")
    if banked and enhanced:
        reg, address = (tris or banked)[0]
        example("movlb", "%d" % (address // bank_size), "select bank %d (BSR)" % (address // bank_size))
        example("clrf", reg, "%s is 0x%02X, in bank %d" % (reg, address, address // bank_size))
        example("movlb", "0", "back to bank 0")
    example("incf", port + ", F", "W and F name the destination")
    w(";")
    para("A register name stands for the register's full data-memory address, as "
         "the datasheet gives it; a bit name stands for the bit's number.")
    if banks > 1 and full:
        para("An instruction takes a register's full address and keeps the "
             "address within the bank, 0x00-0x%02X: select the bank (%s) before "
             "the instruction." % (
                 offset_mask, "RP0 and RP1 in STATUS" if core == "14-bit"
                 else "BSR, with MOVLB or BANKSEL" if enhanced else "the bank bits of FSR"))
    elif banks > 1:
        reg, address = (tris or banked or [("GPR_BANK1_START", None)])[0]
        para("An instruction's register operand is the address within the bank, "
             "0x00-0x%02X: select the bank (%s) and write a name above 0x%02X, "
             "the RAM bounds below included, with the bank bits removed: "
             "`clrf %s & 0x%02X`." % (
                 offset_mask,
                 "RP0 and RP1 in STATUS" if core == "14-bit" else "the bank bits of FSR",
                 offset_mask, reg, offset_mask))
    if no_address:
        listed = sorted(no_address)
        para("%s %s written with the OPTION and TRIS instructions and %s no "
             "data-memory address: only %s bits are defined." % (
                 ", ".join(listed[:-1]) + " and " + listed[-1] if len(listed) > 1
                 else listed[0],
                 "is" if len(listed) == 1 else "are",
                 "has" if len(listed) == 1 else "have",
                 "its" if len(listed) == 1 else "their"))
    if any(s == "bank all" for _, _, s in gpr) and banks > 1:
        para("GPR_BANKn_START and GPR_BANKn_END bound the general-purpose RAM at "
             "the addresses of bank n; GPR_SHARED_START and GPR_SHARED_END bound "
             "the RAM that every bank sees.")
    else:
        para("GPR_BANKn_START and GPR_BANKn_END bound the general-purpose RAM at "
             "the addresses of bank n.")
    para("Including this file a second time defines nothing.")
    w("")
    w("        opt     nolist")
    w("        if      defined(%s) == 0" % guard)
    w(equ(guard, "1"))
    names.add(guard, 1)
    for line in device_check(name, include):
        w(line)
    w("")
    w("; Destination of a file-register instruction")
    w(equ("W", "0"))
    w(equ("F", "1"))
    names.add("W", 0)
    names.add("F", 1)

    # Registers, grouped by bank.
    current_bank = None
    for reg, address in registers:
        if address is None:
            continue
        new = reg_name[reg]
        if new is None:
            w("; %s: left out, not a valid symbol name" % reg)
            continue
        bank = address // bank_size
        if bank != current_bank:
            w("")
            w("; Registers, bank %d" % bank if banks > 1 else "; Registers")
            current_bank = bank
        comment = "; %s, a keyword, renamed" % reg if new != reg else ""
        if names.add(new, address):
            w(equ(new, "0x%02X" % address, comment))

    # Bits, per register in the order of the registers.
    order = []
    for reg, _ in registers:
        if reg not in order:
            order.append(reg)
    for reg, bit, number in bits:
        if reg not in order:
            order.append(reg)
    by_reg = defaultdict(list)
    for reg, bit, number in bits:
        by_reg[reg].append((bit, number))
    for reg in order:
        if not by_reg[reg]:
            continue
        w("")
        shown = reg_name.get(reg) or reg
        w("; %s bits%s" % (shown, " (no data-memory address)" if reg in no_address else ""))
        for bit, number in by_reg[reg]:
            new = bit_name[(reg, bit)]
            if new is None:
                w("; %s: left out, not a valid symbol name" % bit)
                continue
            comment = ""
            if new != bit:
                why = [x[2] for x in renames if x[0] == bit and x[1] == new][0]
                if why == "keyword":
                    comment = "; %s, a keyword, renamed" % bit
                elif why == "also the name of a register":
                    comment = "; %s is also a register: named after its register" % bit
                else:
                    others = sorted({r for r, b, n in bits if b == bit})
                    comment = "; %s is a bit of %s with different numbers" % (
                        bit, " and ".join(reg_name.get(r) or r for r in others))
            if names.add(new, number):
                w(equ(new, str(number), comment))

    w("")
    w("; General-purpose RAM")
    for sym, value, comment in gpr_symbols(gpr, banks, bank_size, core == "14-bit enhanced"):
        names.add(sym, int(value, 16))
        if comment:
            w(comment)
        w(equ(sym, value))
    w("        endif")
    w("        opt     list")
    return "\n".join(out) + "\n", renames


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", action="append",
                        help="a register data folder (default: data/registers and data/registers/enhanced)")
    parser.add_argument("--out", default=os.path.join(REPO, "include"))
    parser.add_argument("--check", action="store_true",
                        help="compare with the files in --out instead of writing")
    parser.add_argument("devices", nargs="*")
    args = parser.parse_args()
    devices, regs, bits, gpr = OrderedDict(), defaultdict(list), defaultdict(list), defaultdict(list)
    for data in args.data or [os.path.join(REPO, "data", "registers"), os.path.join(REPO, "data", "registers", "enhanced")]:
        more = load(data)
        devices.update(more[0])
        for into, part in zip((regs, bits, gpr), more[1:]):
            into.update(part)
    wanted = [d.upper() for d in args.devices]
    selected = [d for d in devices if not wanted or d.upper() in wanted
                or d.upper().replace("PIC", "", 1) in wanted]
    if wanted and not selected:
        sys.exit("gen_inc.py: no such device")
    differ = 0
    all_renames = defaultdict(list)
    if not args.check:
        os.makedirs(args.out, exist_ok=True)
    for d in selected:
        dev = devices[d]
        text, renames = generate(dev, regs[d], bits[d], gpr[d])
        for old, new, why in renames:
            all_renames[(old, new, why)].append(d)
        path = os.path.join(args.out, dev["include"])
        if args.check:
            try:
                current = open(path).read()
            except OSError:
                current = None
            if current != text:
                print("differs:", path)
                differ += 1
        else:
            with open(path, "w") as f:
                f.write(text)
    for (old, new, why), devs in sorted(all_renames.items(), key=lambda x: x[0][0]):
        print("%s -> %s (%s): %s" % (old, new or "left out", why, " ".join(devs)))
    if args.check:
        print("%d of %d files differ" % (differ, len(selected)))
        sys.exit(1 if differ else 0)
    print("wrote %d files to %s" % (len(selected), args.out))


if __name__ == "__main__":
    main()
