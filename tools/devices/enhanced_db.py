"""Device facts of the enhanced mid-range core (14-bit words, 49 instructions:
PIC12F1xxx, PIC16F1xxx, PIC16F183xx ...) read from gputils: gpasm's processor
database (class PIC14E), its linker scripts and headers, and probe assemblies.

Shared by extract_enhanced.py (writes data/devices/enhanced/*.csv) and
verify_enhanced.py (re-derives and compares). Builds on gputils_db, which
reads the same sources for the classic cores.
"""

import math
import os
import re

import gputils_db as db

CORE = "14-bit enhanced"

DEVICE_COLUMNS = [
    "device", "core", "program_words", "code_pages", "data_eeprom_bytes",
    "eeprom_hex_range", "eeprom_hex_byte_range", "banks", "bank_size", "bsr_bits",
    "gpr_ranges", "gpr_bytes", "common_ram", "linear_ram", "linear_bytes",
    "max_ram_addr", "reset_vector", "interrupt_vector", "id_locations",
    "devid_address", "config_addresses", "config_words", "config_implemented_mask",
    "config_erased_default", "special", "calibration", "gpsim_supports", "facts_from",
]
FUSE_COLUMNS = db.FUSE_COLUMNS

# Every enhanced mid-range device uses these; gpasm's database does not
# state them, the datasheets' memory maps do.
RESET_VECTOR = 0x0000
INTERRUPT_VECTOR = 0x0004
PAGE_SIZE = 2048
EEPROM_BASE = 0xF000


def word(value):
    return "0x%04X" % value


def span(lo, hi):
    return "%s-%s" % (word(lo), word(hi))


def ram_span(lo, hi):
    return "0x%02X-0x%02X" % (lo, hi)


# ---------------------------------------------------------------- linker script

def parse_lkr(path):
    """The memory lines of an enhanced device's linker script.

    Returns {"pages": [...], "old_pages": [...], "linear": [...], "banks": [...]}
    with entries {"kind", "name", "start", "end", "protected", "shadow"}.
    "old_pages" are CODEPAGE lines commented out with a leading ////, a layout
    some scripts keep beside the one they use. Of #IFDEF _DEBUGCODESTART ...
    #ELSE ... #FI, the #ELSE branch (no debugger reserved) is read."""
    out = {"pages": [], "old_pages": [], "linear": [], "banks": []}
    pattern = (r"^(CODEPAGE|LINEARMEM|DATABANK|SHAREBANK)\s+NAME=(\S+)\s+START=(\S+)\s+END=(\S+)"
               r"(\s+PROTECTED)?(?:\s+SHADOW=\S+:(0x[0-9A-Fa-f]+))?")
    skipping = False
    with open(path) as f:
        for raw in f:
            line = raw.strip()
            if line.startswith("#IFDEF"):
                skipping = True
                continue
            if line.startswith("#ELSE") or line.startswith("#FI"):
                skipping = False
                continue
            if skipping or line.startswith("#"):
                continue
            old = line.startswith("////")
            if old:
                line = line[4:].strip()
            line = line.split("//")[0].strip()
            m = re.match(pattern, line)
            if not m:
                continue
            try:
                start, end = int(m.group(3), 0), int(m.group(4), 0)
            except ValueError:
                continue
            entry = {"kind": m.group(1), "name": m.group(2), "start": start, "end": end,
                     "protected": bool(m.group(5)),
                     "shadow": int(m.group(6), 16) if m.group(6) else None}
            if old:
                if entry["kind"] == "CODEPAGE":
                    out["old_pages"].append(entry)
            elif entry["kind"] == "CODEPAGE":
                out["pages"].append(entry)
            elif entry["kind"] == "LINEARMEM":
                out["linear"].append(entry)
            else:
                out["banks"].append(entry)
    return out


# ---------------------------------------------------------------- which devices

def is_enhanced_probe(name):
    """True if gpasm assembles MOVLB for the device (an enhanced core), for
    the devices it lists without properties."""
    msgs, words = db.assemble(" list p=%s\n movlb 1\n end\n" % db.bare(name))
    return "rror" not in msgs and words.get(0) == 0x0021


def classify(name, props):
    """(True, None) for a device of the data; (False, reason) for an
    enhanced device left out; None for a device of another core."""
    if props is not None:
        return (True, None) if props.get("Class") == "PIC14E" else None
    if name in db.GENERIC_NAMES or not os.path.exists(db.lkr_file(name)):
        return None
    if not is_enhanced_probe(name):
        return None
    return False, ("enhanced core (gpasm assembles MOVLB) without properties in gpasm: no sizes, "
                   "configuration fields or EEPROM in its database")


# ---------------------------------------------------------------- derivation

def derive(name, props, gpsim_set):
    """One devices.csv row, its fuse rows, and notes where gputils' sources
    disagree with each other."""
    notes = []
    lkr = parse_lkr(db.lkr_file(name))
    header = db.header_file(name)
    header_maxram = db.parse_header_config(header)[1] if header else None
    row = {c: "" for c in DEVICE_COLUMNS}
    row["device"] = db.display_name(name)
    row["core"] = CORE
    row["facts_from"] = "gpasm -s, lkr"
    special = []

    # Program memory. gpasm's size is the linker script's active code pages;
    # where the script keeps a commented-out page list that reaches further
    # (16F1786/1787 and their LF twins), that list is the device's memory.
    program = db.leading_int(props["Program Size"])
    page_size = db.leading_int(props["Page Size"])
    if page_size != PAGE_SIZE:
        notes.append("page size %d" % page_size)
    code = [p for p in lkr["pages"] if p["name"].startswith("page")]
    old_code = [p for p in lkr["old_pages"] if p["name"].startswith("page")]
    lkr_end = max(p["end"] for p in code) + 1 if code else 0
    if lkr_end != program:
        notes.append("linker script code ends at 0x%X, gpasm has %d words" % (lkr_end - 1, program))
    if old_code and max(p["end"] for p in old_code) + 1 > program:
        full = max(p["end"] for p in old_code) + 1
        special.append("gputils 1.4.0 limits program memory to %d words (0x%X); its linker script "
                       "keeps the full %d-word page list commented out" % (program, program - 1, full))
        notes.append("program memory %d words from the commented-out pages, gpasm %d" % (full, program))
        program = full
    row["program_words"] = str(program)
    pages = (program + PAGE_SIZE - 1) // PAGE_SIZE
    row["code_pages"] = "%dx%d" % (pages, PAGE_SIZE)
    if program == db.leading_int(props["Program Size"]) and pages != int(props["Page Number"]):
        notes.append("gpasm page number %s, %d pages of %d words" % (props["Page Number"], pages, PAGE_SIZE))

    # Data EEPROM: one byte per HEX word from 0xF000 (byte address 0x1E000).
    row["data_eeprom_bytes"] = "0"
    lkr_eeprom = [p for p in lkr["pages"] if p["start"] >= EEPROM_BASE]
    if "EEPROM Range" in props:
        lo, hi = db.hex_range(props["EEPROM Range"])
        if lo != EEPROM_BASE:
            notes.append("EEPROM at 0x%X" % lo)
        row["data_eeprom_bytes"] = str(hi - lo + 1)
        row["eeprom_hex_range"] = span(lo, hi)
        row["eeprom_hex_byte_range"] = "0x%05X-0x%05X" % (2 * lo, 2 * hi + 1)
        if [(p["start"], p["end"]) for p in lkr_eeprom] != [(lo, hi)]:
            notes.append("linker script has no EEPROM page %s" % span(lo, hi))
        elif lkr_eeprom[0]["name"] != "eedata":
            notes.append("linker script calls the EEPROM %s" % lkr_eeprom[0]["name"])
        if props.get("Max. ROM Addr.") and int(props["Max. ROM Addr."], 16) != hi:
            notes.append("gpasm Max. ROM Addr. %s, EEPROM ends at 0x%X" % (props["Max. ROM Addr."], hi))
    elif lkr_eeprom:
        notes.append("linker script has data memory gpasm does not list")

    # Banks and RAM.
    bank_size = db.leading_int(props["Bank Size"])
    banks = int(props["Bank Number"])
    row["banks"] = str(banks)
    row["bank_size"] = str(bank_size)
    row["bsr_bits"] = str(int(math.log2(banks)))
    if 1 << int(row["bsr_bits"]) != banks:
        notes.append("bank count %d is not a power of two" % banks)
    max_ram = int(props["Max. RAM Addr."], 16)
    row["max_ram_addr"] = "0x%03X" % max_ram
    if max_ram != banks * bank_size - 1:
        notes.append("max RAM 0x%X, %d banks of %d" % (max_ram, banks, bank_size))
    if header_maxram is not None and header_maxram != max_ram:
        notes.append("header __MAXRAM 0x%X, gpasm 0x%X" % (header_maxram, max_ram))

    gpr, problems = gpr_layout(lkr, bank_size, banks)
    notes += problems
    row["gpr_ranges"] = " ".join("%s[%s]" % (ram_span(lo, hi), label) for lo, hi, label in gpr)
    row["gpr_bytes"] = str(sum(hi - lo + 1 for lo, hi, _ in gpr))
    common = db.hex_range(props["Common RAM"])
    row["common_ram"] = ram_span(*common)
    if not any((lo, hi, label) == (common[0], common[1], "bank all") for lo, hi, label in gpr):
        notes.append("gpasm common RAM %s is not an all-bank range of the linker script" % ram_span(*common))
    linear = db.hex_range(props["Linear RAM"])
    row["linear_ram"] = span(*linear)
    row["linear_bytes"] = str(linear[1] - linear[0] + 1)
    notes += linear_check(lkr, linear, gpr)

    row["reset_vector"] = word(RESET_VECTOR)
    row["interrupt_vector"] = word(INTERRUPT_VECTOR)
    row["id_locations"] = span(*db.hex_range(props["Idlocs Range"]))
    devid = [p for p in lkr["pages"] if p["name"] == ".devid"]
    row["devid_address"] = word(devid[0]["start"]) if len(devid) == 1 else ""
    if header and not db.header_defines(header, "_DEVID1"):
        notes.append("header defines no _DEVID1")

    configs = props["config"]
    addresses = [c["address"] for c in configs]
    row["config_addresses"] = ";".join(word(a) for a in addresses)
    row["config_words"] = str(len(configs))
    row["config_implemented_mask"] = ";".join(word(c["mask"]) for c in configs)
    row["config_erased_default"] = ";".join(word(c["default"]) for c in configs)
    if (addresses[0], addresses[-1]) != db.hex_range(props["Config Range"]) or \
            addresses != list(range(addresses[0], addresses[0] + len(addresses))):
        notes.append("configuration words %s, gpasm's range %s" % (row["config_addresses"], props["Config Range"]))
    lkr_config = [p for p in lkr["pages"] if p["name"] == ".config"]
    if [(p["start"], p["end"]) for p in lkr_config] != [(addresses[0], addresses[-1])]:
        notes.append("linker script .config does not cover %s" % row["config_addresses"])

    dual = [b for b in lkr["banks"] if b["kind"] == "DATABANK" and b["name"].startswith("dpr")]
    if dual:
        linear_dual = [(b["shadow"], b["shadow"] + b["end"] - b["start"]) for b in dual]
        text = "USB dual-port RAM (the linker script's dpr banks) at linear %s" % span(
            min(lo for lo, _ in linear_dual), max(hi for _, hi in linear_dual))
        if any(b["kind"] == "SHAREBANK" and b["name"].startswith("dpr") for b in lkr["banks"]):
            text += " and the common RAM %s" % row["common_ram"]
        special.append(text)
    if "EEPROM Range" in props and int(props["Max. ROM Addr."], 16) < EEPROM_BASE:
        special.append("gpasm 1.4.0 warns that data EEPROM contents exceed the device's range "
                       "(its maximum ROM address is %s) but places them" % props["Max. ROM Addr."])
    row["special"] = "; ".join(special)
    row["calibration"] = ""  # gputils names no calibration location for these devices
    if gpsim_set is not None:
        row["gpsim_supports"] = "yes" if "pic" + db.bare(name).lower() in gpsim_set else "no"
    fuses, fuse_notes = fuse_rows(row["device"], configs)
    return row, fuses, notes + fuse_notes


def gpr_layout(lkr, bank_size, banks):
    """[(start, end, label)] of the general-purpose RAM, by address: each
    gpr/dpr DATABANK in its own bank, and the SHAREBANK RAM that the script
    repeats at the same offsets of every bank, once, in bank 0, as `bank all`
    (PROTECTED or not: that only says whether gplink may place data there)."""
    problems, out = [], []
    ram = [b for b in lkr["banks"] if re.match(r"(gpr|dpr)", b["name"])]
    for b in ram:
        if b["start"] // bank_size != b["end"] // bank_size:
            problems.append("RAM %s crosses a bank" % ram_span(b["start"], b["end"]))
    shared = {}
    for b in ram:
        if b["kind"] == "SHAREBANK":
            offsets = (b["start"] % bank_size, b["end"] % bank_size)
            shared.setdefault(offsets, set()).add(b["start"] // bank_size)
    for (lo, hi), seen in sorted(shared.items()):
        if seen == set(range(banks)):
            label = "bank all"
        else:
            problems.append("shared RAM %s seen from banks %s only" % (ram_span(lo, hi), sorted(seen)))
            label = "bank " + "+".join(str(b) for b in sorted(seen))
        first = min(seen) * bank_size
        out.append((first + lo, first + hi, label))
    for b in ram:
        if b["kind"] == "DATABANK":
            if b["protected"]:
                problems.append("protected RAM %s" % ram_span(b["start"], b["end"]))
            out.append((b["start"], b["end"], "bank %d" % (b["start"] // bank_size)))
    if len(shared) != 1:
        problems.append("%d shared RAM ranges" % len(shared))
    return sorted(out), problems


def linear_check(lkr, linear, gpr):
    """Where the linear RAM of gpasm and the linker script's SHADOW offsets
    disagree with the banked RAM: the linear window holds each bank's RAM at
    0x20-0x6F (80 bytes a bank) one after the other from 0x2000."""
    problems = []
    if [(x["start"], x["end"]) for x in lkr["linear"]] != [linear]:
        problems.append("linker script linear RAM differs from gpasm's %s" % span(*linear))
    banked = [(lo, hi) for lo, hi, label in gpr if label != "bank all"]
    size = sum(hi - lo + 1 for lo, hi in banked)
    if size != linear[1] - linear[0] + 1:
        problems.append("banked RAM %d bytes, linear RAM %d" % (size, linear[1] - linear[0] + 1))
    shadows = {b["start"]: b["shadow"] for b in lkr["banks"] if b["shadow"] is not None}
    for lo, hi in banked:
        bank, offset = divmod(lo, 128)
        expected = 0x2000 + bank * 80 + (offset - 0x20)
        if shadows.get(lo) != expected:
            problems.append("RAM 0x%X: linker script linear address %s, the rule 0x%X"
                            % (lo, "none" if shadows.get(lo) is None else "0x%X" % shadows[lo], expected))
    return problems


def fuse_rows(device, configs):
    """fuses.csv rows of a device, in gpasm's order, and notes: a field's mask
    is the OR of its settings' values, as for the classic cores."""
    rows, notes = [], []
    for c in configs:
        for d in c["directives"]:
            mask = 0
            for _, value, _ in d["options"]:
                mask |= value
            defaults = [s for s, _, is_default in d["options"] if is_default]
            if len(defaults) != 1:
                notes.append("%s: %d options marked default" % (d["name"], len(defaults)))
            if mask & ~c["mask"]:
                notes.append("%s: bits 0x%X outside the implemented mask" % (d["name"], mask & ~c["mask"]))
            for setting, value, is_default in d["options"]:
                rows.append({
                    "device": device, "config_address": word(c["address"]), "field": d["name"],
                    "setting": setting, "mask": word(mask), "value": word(value),
                    "erased_default": "yes" if is_default else "",
                })
                if is_default and value != c["default"] & mask:
                    notes.append("%s=%s marked default but the erased word holds 0x%X"
                                 % (d["name"], setting, c["default"] & mask))
    return rows, notes


def collect(gpsim_set):
    """Every enhanced device gpasm knows: (rows, fuses, notes, left_out),
    rows sorted by name."""
    rows, fuses, notes, left_out = [], [], {}, []
    for name in db.gpasm_names():
        if name in db.NO_DATASHEET:
            continue
        props = db.gpasm_props(name)
        what = classify(name, props)
        if what is None:
            continue
        if not what[0]:
            left_out.append((db.display_name(name), what[1]))
            continue
        row, device_fuses, device_notes = derive(name, props, gpsim_set)
        rows.append(row)
        fuses += device_fuses
        if device_notes:
            notes[row["device"]] = device_notes
    rows.sort(key=lambda r: db.natural_key(r["device"]))
    position = {r["device"]: i for i, r in enumerate(rows)}
    fuses.sort(key=lambda f: position[f["device"]])
    return rows, fuses, notes, left_out
