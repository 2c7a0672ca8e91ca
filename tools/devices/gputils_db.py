"""Device facts read from gputils: gpasm's processor database (gpasm -l,
gpasm -s -p DEVICE), the linker scripts and headers it ships, and, for the
devices the database lists without properties, small probe assemblies.

Shared by extract.py (writes data/devices/*.csv) and verify.py (re-derives
and compares), which put tools/ on the module path. Python 3, the standard
library and tools/tarvek_tools only.
"""

import os
import re
import shutil
import subprocess
import tempfile

from tarvek_tools.intel_hex import read_words

GPUTILS_DIR = "/usr/share/gputils"
LKR_DIR = os.path.join(GPUTILS_DIR, "lkr")
HEADER_DIR = os.path.join(GPUTILS_DIR, "header")

DEVICE_COLUMNS = [
    "device", "core", "program_words", "code_pages", "data_eeprom_bytes",
    "eeprom_hex_range", "flash_data_bytes", "banks", "bank_size", "gpr_ranges",
    "gpr_bytes", "gpr_mirror_addresses", "max_ram_addr", "reset_vector",
    "interrupt_vector", "id_locations", "config_addresses", "config_words",
    "config_implemented_mask", "config_erased_default", "special",
    "gpsim_supports",
    # Columns added here; data/devices/README.md describes them.
    "legacy", "calibration", "flash_data_range", "facts_from",
]
FUSE_COLUMNS = ["device", "config_address", "field", "setting", "mask", "value", "erased_default"]

# The devices tarvek's first table (codegen/devices.cpp) knew, before the
# flash devices: the "legacy" column marks them. Fixed on purpose, so that the
# column keeps its meaning when that table grows.
LEGACY_DEVICES = [
    "12C508", "12C509", "16C52", "16C54", "16C54A", "16C55", "16C56", "16C57",
    "16C58A", "12C671", "12C672", "16C61", "16C71", "16C84", "16C62", "16C64",
    "16C65", "16C73", "16C74", "16C62A", "16C63", "16C64A", "16C65A", "16C66",
    "16C67", "16C72", "16C73A", "16C74A", "16C76", "16C77", "16C710", "16C711",
    "16C715", "16C83", "16C84A", "16F84", "16C620", "16C621", "16C622",
    "16C554", "16C554A", "16C556A", "16C558", "16C558A", "16C923", "16C924",
    "14000", "14C000",
]

# gpasm lists these without a header file of their own: customer-specific
# baseline devices with no public datasheet. Left out.
NO_DATASHEET = {"mcv08a", "mcv14a", "mcv18a", "mcv28a"}

# Name-only entries of gpasm -l that stand for a family, not a device.
GENERIC_NAMES = {"p16c5x", "p16cxx", "p17cxx", "p18cxx", "gen", "eeprom8", "eeprom16"}

# gpasm's rfPIC names drop the family letters.
RF_NAMES = {"rf509af": "rfPIC12C509AF", "rf509ag": "rfPIC12C509AG", "rf675f": "rfPIC12F675F",
            "rf675h": "rfPIC12F675H", "rf675k": "rfPIC12F675K"}

# What gpasm's CONFIG directive starts a configuration word from: the erased
# default cut to these bits. On the enhanced mid-range core gpasm keeps all
# 16 bits (an untouched word is written 0xFFFF).
CORE_MASK = {"12-bit": 0xFFF, "14-bit": 0x3FFF, "14-bit enhanced": 0xFFFF}


class GputilsError(Exception):
    pass


def gpasm_path():
    return shutil.which("gpasm")


def gpasm_version():
    return run(["gpasm", "-v"]).strip()


def run(args):
    proc = subprocess.run(args, capture_output=True, text=True)
    return proc.stdout + proc.stderr


# ---------------------------------------------------------------- gpasm -l/-s

def gpasm_names():
    """Every processor name gpasm -l lists, as printed (e.g. p16f628a)."""
    return run(["gpasm", "-l"]).split()


def parse_props(text):
    """Parse the output of gpasm -s -p DEVICE. None when gpasm printed no
    properties (devices without an entry in its configuration database)."""
    if "Names" not in text:
        return None
    p = {"config": []}
    directive = None
    for line in text.splitlines():
        m = re.match(r"^(\S[^:]*?)\s*:\s*(.*)$", line)
        if m and not line.startswith(" "):
            key, val = m.group(1), m.group(2).strip()
            p[key] = val
            continue
        m = re.match(r"^\s+Config Word\s*:\s*address = (0x[0-9A-Fa-f]+), mask = (0x[0-9A-Fa-f]+), default = (0x[0-9A-Fa-f]+)$", line)
        if m:
            p["config"].append({
                "address": int(m.group(1), 16), "mask": int(m.group(2), 16),
                "default": int(m.group(3), 16), "default_text": m.group(3),
                "directives": [],
            })
            continue
        m = re.match(r"^\s+Directive:\s*(\S+)$", line)
        if m:
            directive = {"name": m.group(1), "options": []}
            p["config"][-1]["directives"].append(directive)
            continue
        m = re.match(r"^\s+Option:\s*(\S+)\s*=\s*(0x[0-9A-Fa-f]+)( \(default\))?$", line)
        if m:
            directive["options"].append((m.group(1), int(m.group(2), 16), bool(m.group(3))))
            continue
        if line.strip():
            raise GputilsError("unexpected line in gpasm -s output: %r" % line)
    return p


def gpasm_props(name):
    return parse_props(run(["gpasm", "-s", "-p", name]))


def hex_range(text):
    m = re.match(r"^(0x[0-9A-Fa-f]+)\s*-\s*(0x[0-9A-Fa-f]+)$", text)
    if not m:
        raise GputilsError("not a range: %r" % text)
    return int(m.group(1), 16), int(m.group(2), 16)


def leading_int(text):
    return int(text.split()[0], 0)


# ---------------------------------------------------------------- lkr, header

def lkr_file(name):
    return os.path.join(LKR_DIR, "%s_g.lkr" % bare(name))


def header_file(name):
    for candidate in ("p%s.inc" % bare(name), "%s.inc" % bare(name)):
        path = os.path.join(HEADER_DIR, candidate)
        if os.path.exists(path):
            return path
    return None


def bare(name):
    """gpasm's name without the p prefix: p16f628a -> 16f628a, rf675f stays."""
    return name[1:] if name.startswith("p") else name


def parse_lkr(path):
    """CODEPAGE and DATABANK/SHAREBANK lines of a linker script. Returns
    (pages, banks, commented_banks): the last holds DATABANK/SHAREBANK lines
    commented out with a leading //// (an older layout some scripts keep)."""
    pages, banks, commented = [], [], []
    pattern = r"^(CODEPAGE|DATABANK|SHAREBANK)\s+NAME=(\S+)\s+START=(\S+)\s+END=(\S+)(\s+PROTECTED)?"
    with open(path) as f:
        for line in f:
            line = line.strip()
            target = None
            if line.startswith("////"):
                line, target = line[4:].strip(), commented
            line = line.split("//")[0].strip()
            m = re.match(pattern, line)
            if not m:
                continue
            entry = {"kind": m.group(1), "name": m.group(2), "start": int(m.group(3), 0),
                     "end": int(m.group(4), 0), "protected": bool(m.group(5))}
            if target is None:
                target = pages if entry["kind"] == "CODEPAGE" else banks
            if target is commented and entry["kind"] == "CODEPAGE":
                continue
            target.append(entry)
    return pages, banks, commented


def parse_badram(path):
    """The addresses a header's __BADRAM lines declare unimplemented."""
    bad = set()
    with open(path, errors="replace") as f:
        for line in f:
            m = re.match(r"^\s+__BADRAM\s+([^;]*)", line)
            if not m:
                continue
            for item in m.group(1).split(","):
                ends = [int(x, 16) for x in re.findall(r"H'([0-9A-Fa-f]+)'", item)]
                if ends:
                    bad.update(range(ends[0], ends[-1] + 1))
    return bad


def parse_header_config(path):
    """The option equates of each CONFIG section of a header, in section
    order: [{"_FOSC_LP": 0x3FEC, ...}, ...]. Also returns __MAXRAM."""
    sections, maxram = [], None
    current = None
    with open(path, errors="replace") as f:
        for line in f:
            if re.match(r"^;-+ CONFIG\d* Options", line):
                current = {}
                sections.append(current)
                continue
            if re.match(r"^;-+ ", line):
                current = None
                continue
            m = re.match(r"^\s+__MAXRAM\s+H'([0-9A-Fa-f]+)'", line)
            if m:
                maxram = int(m.group(1), 16)
            m = re.match(r"^(_\w+)\s+EQU\s+H'([0-9A-Fa-f]+)'", line)
            if m and current is not None:
                current.setdefault(m.group(1), int(m.group(2), 16))
    return sections, maxram


# ---------------------------------------------------------------- probes

def assemble(source, processor=None):
    """Assemble source with gpasm; return (messages, {word address: word})."""
    with tempfile.TemporaryDirectory() as tmp:
        asm = os.path.join(tmp, "probe.asm")
        with open(asm, "w") as f:
            f.write(source)
        args = ["gpasm", "-o", os.path.join(tmp, "probe.hex")]
        if processor:
            args += ["-p", processor]
        proc = subprocess.run(args + [asm], capture_output=True, text=True, cwd=tmp)
        hexfile = os.path.join(tmp, "probe.hex")
        words = read_words(hexfile) if os.path.exists(hexfile) else {}
        return proc.stdout + proc.stderr, words


def probe(name):
    """Facts gpasm holds for a device it lists without properties: where
    __CONFIG and __IDLOCS land, the core width (from the truncation of a
    14-bit config value), the highest ROM address it accepts. None when the
    device is not a 12-bit or 14-bit classic core."""
    msgs, words = assemble(" list p=%s\n __config 0x3FF1\n __idlocs 0x1234\n end\n" % bare(name))
    config = [a for a, w in words.items() if w in (0x3FF1, 0x0FF1)]
    if len(config) != 1:
        return None
    config_addr = config[0]
    core = {0xFFF: "12-bit", 0x2007: "14-bit"}.get(config_addr)
    if core is None or words[config_addr] != (0x0FF1 if core == "12-bit" else 0x3FF1):
        return None
    ids = sorted(a for a in words if a != config_addr)
    msgs, _ = assemble(" list p=%s\n org 0x7FFF\n dw 0\n end\n" % bare(name))
    m = re.search(r"MAXROM\{(0x[0-9a-fA-F]+)\}", msgs)
    return {"core": core, "config_address": config_addr, "idlocs": (ids[0], ids[-1]) if ids else None,
            "max_rom": int(m.group(1), 16) if m else None}


def rom_address_accepted(name, address):
    """True if gpasm assembles a word at address without a range warning."""
    msgs, _ = assemble(" list p=%s\n org 0x%X\n dw 0\n end\n" % (bare(name), address))
    return "exceeds" not in msgs


def gpsim_processors():
    """Processor names gpsim simulates (lower case, pic prefix), or None if
    gpsim is not installed."""
    if not shutil.which("gpsim"):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(tmp, "list.stc")
        with open(script, "w") as f:
            f.write("processor list\nquit\n")
        proc = subprocess.run(["gpsim", "-i", "-c", script], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=60)
    return {w for w in proc.stdout.split() if re.fullmatch(r"pic\w+", w)}


# ---------------------------------------------------------------- derivation

def display_name(name):
    """gpasm's name -> the vendor's: p16f628a -> PIC16F628A, rf675f -> rfPIC12F675F."""
    if name in RF_NAMES:
        return RF_NAMES[name]
    return "PIC" + bare(name).upper()


def word_text(core, value):
    return ("0x%03X" if core == "12-bit" else "0x%04X") % value


def addr_text(core, value):
    return ("0x%X" if core == "12-bit" else "0x%04X") % value


def span(lo, hi, fmt="0x%02X"):
    return (fmt + "-" + fmt) % (lo, hi)


def ranges_text(addresses):
    """Sorted addresses -> '0x110-0x11F 0x190-0x19F'."""
    out, start, prev = [], None, None
    for a in addresses:
        if start is None:
            start = prev = a
        elif a == prev + 1:
            prev = a
        else:
            out.append(span(start, prev))
            start = prev = a
    if start is not None:
        out.append(span(start, prev))
    return " ".join(out)


def classify(name, props):
    """Why a device listed by gpasm -l is in or out of the data:
    returns (True, core) or (False, reason)."""
    if name in GENERIC_NAMES:
        return False, "family name, not a device"
    if name in NO_DATASHEET:
        return False, "customer-specific device, no header or public datasheet"
    if props is not None:
        cls = props.get("Class", "")
        if cls == "PIC12":
            return True, "12-bit"
        if cls == "PIC14":
            return True, "14-bit"
        return False, "gpasm class %s" % cls
    if not os.path.exists(lkr_file(name)):
        return False, "no properties in gpasm and no linker script"
    facts = probe(name)
    if facts is None:
        return False, "no properties in gpasm; not a 12-bit or 14-bit classic core"
    return True, facts["core"]


def gpr_layout(banks_entries, bank_size, bank_count):
    """GPR ranges with the banks that see them, and the mirror addresses, from
    a linker script's DATABANK/SHAREBANK lines. A PROTECTED GPR range is a
    mirror of the unprotected range at the same offsets within the bank; when
    two ranges have those offsets (banks 0 and 1 of a mid-range device), of the
    one in the bank that differs only in the high bank bit (2 -> 0, 3 -> 1)."""
    gprs = [b for b in banks_entries if b["name"].startswith("gpr")]
    primary = [b for b in gprs if not b["protected"]]
    mirrors = [b for b in gprs if b["protected"]]
    seen = {id(b): {b["start"] // bank_size} for b in primary}
    problems = []
    for m in mirrors:
        off = (m["start"] % bank_size, m["end"] % bank_size)
        owner = [p for p in primary if (p["start"] % bank_size, p["end"] % bank_size) == off]
        if len(owner) > 1:
            low = (m["start"] // bank_size) & ~2
            owner = [p for p in owner if p["start"] // bank_size == low]
        if len(owner) != 1:
            owner = [p for p in primary if p["name"] == m["name"]]
        if len(owner) != 1:
            problems.append("mirror %s has no unique owner" % span(m["start"], m["end"]))
            continue
        seen[id(owner[0])].add(m["start"] // bank_size)
    ranges = []
    for p in sorted(primary, key=lambda b: b["start"]):
        banks = sorted(seen[id(p)])
        if len(banks) == bank_count and bank_count > 1:
            label = "bank all"
        else:
            label = "bank " + "+".join(str(b) for b in banks)
        ranges.append("%s[%s]" % (span(p["start"], p["end"]), label))
    total = sum(p["end"] - p["start"] + 1 for p in primary)
    mirror_text = " ".join(span(m["start"], m["end"]) for m in sorted(mirrors, key=lambda b: b["start"]))
    all_banks = [(p["start"], p["end"]) for p in primary if len(seen[id(p)]) == bank_count and bank_count > 1]
    return " ".join(ranges), total, mirror_text, all_banks, problems


def derive(name, props, core, gpsim_set):
    """One devices.csv row (dict), its fuses.csv rows, and notes about
    disagreements inside gputils met on the way."""
    notes = []
    lkr_pages, lkr_banks, lkr_old_banks = parse_lkr(lkr_file(name))
    header = header_file(name)
    header_maxram = parse_header_config(header)[1] if header else None
    badram = parse_badram(header) if header else set()

    def on_badram(entries):
        return sorted({a for b in entries if b["name"].startswith("gpr")
                       for a in range(b["start"], b["end"] + 1)} & badram)

    clash = on_badram(lkr_banks)
    if clash:
        # Some scripts were edited to a RAM layout the header's __BADRAM
        # (which gpasm checks) contradicts; their commented-out lines keep the
        # layout that agrees with the header.
        old = [b for b in lkr_old_banks if b["name"].startswith("gpr")]
        if old and not on_badram(old):
            notes.append("linker script GPR lines cover __BADRAM %s; its commented-out GPR "
                         "lines used instead" % ranges_text(clash))
            lkr_banks = [b for b in lkr_banks if not b["name"].startswith("gpr")] + old
        else:
            notes.append("linker script GPR lines cover __BADRAM %s" % ranges_text(clash))
    row = {c: "" for c in DEVICE_COLUMNS}
    row["device"] = display_name(name)
    row["core"] = core
    bank_size_rule = 32 if core == "12-bit" else 128
    page_size_rule = 512 if core == "12-bit" else 2048
    code_ends = [p["end"] for p in lkr_pages if p["name"].startswith("page") and not p["protected"]]
    eedata = [p for p in lkr_pages if p["name"] == "eedata"]
    flashdata = [p for p in lkr_pages if p["name"] == "flashdata"]

    if props is not None:
        row["facts_from"] = "gpasm -s"
        program = leading_int(props["Program Size"])
        page_size = leading_int(props["Page Size"])
        pages = int(props["Page Number"])
        bank_size = leading_int(props["Bank Size"])
        bank_count = int(props["Bank Number"])
        max_ram = int(props["Max. RAM Addr."], 16)
        ids = hex_range(props["Idlocs Range"])
        configs = props["config"]
        eeprom = hex_range(props["EEPROM Range"]) if "EEPROM Range" in props else None
        if bank_size != bank_size_rule:
            notes.append("bank size %d" % bank_size)
    else:
        facts = probe(name)
        row["facts_from"] = "gpasm probe, lkr, header"
        program = max(code_ends) + 1
        if not rom_address_accepted(name, program - 1) or rom_address_accepted(name, program):
            notes.append("gpasm's ROM range does not end at the linker script's %d words" % program)
        page_size = page_size_rule
        pages = (program + page_size - 1) // page_size
        bank_size = bank_size_rule
        if header_maxram is not None:
            max_ram = header_maxram
        else:
            max_ram = max(b["end"] for b in lkr_banks)
        bank_count = max_ram // bank_size + 1
        ids = facts["idlocs"]
        configs = [{"address": facts["config_address"], "mask": None, "default": None, "directives": []}]
        eeprom = (eedata[0]["start"], eedata[0]["end"]) if eedata else None
        top = eeprom[1] if eeprom else program - 1
        if facts["max_rom"] != top:
            notes.append("gpasm MAXROM 0x%X, expected 0x%X" % (facts["max_rom"], top))

    row["program_words"] = str(program)
    row["code_pages"] = "%dx%d" % (pages, page_size)
    oscval = [p for p in lkr_pages if p["name"] in (".oscval", "oscval")]
    if oscval:  # the linker script keeps the OSCCAL word out of the code pages
        code_ends.append(oscval[0]["end"])
    if code_ends and max(code_ends) + 1 != program:
        notes.append("linker script code ends at 0x%X, gpasm has %d words" % (max(code_ends), program))

    row["data_eeprom_bytes"] = "0"
    row["flash_data_bytes"] = "0"
    if eeprom is not None:
        size = eeprom[1] - eeprom[0] + 1
        if eedata and (eedata[0]["start"], eedata[0]["end"]) == eeprom:
            row["data_eeprom_bytes"] = str(size)
            row["eeprom_hex_range"] = "0x%04X-0x%04X" % eeprom
        elif flashdata and (flashdata[0]["start"], flashdata[0]["end"]) == eeprom:
            row["flash_data_bytes"] = str(size)
            row["flash_data_range"] = span(eeprom[0], eeprom[1], "0x%X")
        else:
            notes.append("EEPROM range %s not matched by the linker script" % span(*eeprom))
    elif eedata or flashdata:
        notes.append("linker script has data memory gpasm does not list")

    row["banks"] = str(bank_count)
    row["bank_size"] = str(bank_size)
    gpr_text, gpr_total, mirror_text, all_banks, problems = gpr_layout(lkr_banks, bank_size, bank_count)
    notes += problems
    row["gpr_ranges"] = gpr_text
    row["gpr_bytes"] = str(gpr_total)
    row["gpr_mirror_addresses"] = mirror_text
    if props is not None and bank_count > 1:
        common = hex_range(props["Common RAM"]) if "Common RAM" in props else None
        if common is not None and common not in all_banks:
            notes.append("gpasm common RAM %s is not an all-bank range of the linker script" % span(*common))
        if common is None and all_banks:
            notes.append("linker script has all-bank RAM, gpasm lists no common RAM")
    row["max_ram_addr"] = "0x%03X" % max_ram
    if header:
        covered = {a for b in lkr_banks for a in range(b["start"], b["end"] + 1)}
        missing = [a for a in range(max_ram + 1) if a not in covered and a not in badram]
        if missing:
            notes.append("RAM %s neither in the linker script nor in __BADRAM" % ranges_text(missing))
    if header_maxram is not None and header_maxram != max_ram:
        notes.append("header __MAXRAM 0x%X, gpasm 0x%X" % (header_maxram, max_ram))

    if core == "12-bit":
        row["reset_vector"] = "0x%X (last word)" % (program - 1)
        row["interrupt_vector"] = "none"
    else:
        row["reset_vector"] = "0x0000"
        row["interrupt_vector"] = "0x0004"
    row["id_locations"] = "%s-%s" % (addr_text(core, ids[0]), addr_text(core, ids[1])) if ids else ""

    row["config_addresses"] = ";".join(addr_text(core, c["address"]) for c in configs)
    row["config_words"] = str(len(configs))
    if configs[0]["mask"] is not None:
        row["config_implemented_mask"] = ";".join(word_text(core, c["mask"]) for c in configs)
        row["config_erased_default"] = ";".join(word_text(core, c["default"]) for c in configs)

    # Special cases.
    special, calibration = [], []
    has_osccal = bool(header) and header_defines(header, "OSCCAL")
    if core == "12-bit" and has_osccal:
        special.append("reset vector 0x%X holds factory MOVLW OSCCAL value" % (program - 1))
        calibration.append("0x%X movlw" % (program - 1))
    if core == "14-bit" and has_osccal:
        special.append("OSCCAL RETLW at 0x%X" % (program - 1))
        calibration.append("0x%X retlw" % (program - 1))
    if oscval and (not has_osccal or oscval[0]["start"] != program - 1 or core != "14-bit"):
        notes.append("linker script oscval at 0x%X does not fit the OSCCAL rule" % oscval[0]["start"])
    for p in lkr_pages:
        if p["name"] == ".calib":
            special.append("factory calibration word(s) at 0x%X" % p["start"])
            calibration.append("0x%X word" % p["start"])
        if p["name"] == "caldata":
            special.append("calibration data at %s" % span(p["start"], p["end"], "0x%X"))
            calibration.append("%s data" % span(p["start"], p["end"], "0x%X"))
    if row["flash_data_bytes"] != "0":
        special.append("%s-byte flash data memory at %s" % (row["flash_data_bytes"], row["flash_data_range"]))
    for b in lkr_banks:
        if b["name"] == "usbport":
            special.append("USB dual-port RAM at %s (not counted as GPR)" % span(b["start"], b["end"]))
    row["special"] = "; ".join(special)
    row["calibration"] = ";".join(calibration)

    if gpsim_set is not None:
        row["gpsim_supports"] = "yes" if "pic" + bare(name).lower() in gpsim_set else "no"
    row["legacy"] = "yes" if bare(name).upper() in LEGACY_DEVICES else ""

    # Fuses.
    fuses = []
    for c in configs:
        for d in c["directives"]:
            mask = 0
            for _, value, _ in d["options"]:
                mask |= value
            defaults = [s for s, _, is_default in d["options"] if is_default]
            if len(defaults) != 1:
                notes.append("%s: %d options marked default" % (d["name"], len(defaults)))
            for setting, value, is_default in d["options"]:
                fuses.append({
                    "device": row["device"], "config_address": addr_text(core, c["address"]),
                    "field": d["name"], "setting": setting, "mask": word_text(core, mask),
                    "value": word_text(core, value), "erased_default": "yes" if is_default else "",
                })
                if is_default and value != c["default"] & mask:
                    notes.append("%s=%s marked default but the erased word holds 0x%X"
                                 % (d["name"], setting, c["default"] & mask))
    return row, fuses, notes


def header_defines(path, symbol):
    with open(path, errors="replace") as f:
        return any(re.match(r"^%s\s+EQU\b" % re.escape(symbol), line) for line in f)


def header_check(name, core, fuses):
    """Fuse rows whose header equate _FIELD_SETTING is missing or differs from
    the all-ones word with the field set (the form gputils' headers use)."""
    header = header_file(name)
    if not header:
        return ["no header file"] if fuses else []
    sections, _ = parse_header_config(header)
    addresses = []
    for f in fuses:
        if f["config_address"] not in addresses:
            addresses.append(f["config_address"])
    problems = []
    full = CORE_MASK[core]
    for f in fuses:
        index = addresses.index(f["config_address"])
        section = sections[index] if index < len(sections) else {}
        key = "_%s_%s" % (f["field"], f["setting"])
        expected = (full & ~int(f["mask"], 16)) | int(f["value"], 16)
        got = section.get(key)
        if got is None:
            problems.append("%s %s: %s not in header" % (f["device"], f["config_address"], key))
        elif got != expected:
            problems.append("%s %s: header %s = 0x%X, fuse row gives 0x%X"
                            % (f["device"], f["config_address"], key, got, expected))
    return problems


def natural_key(device):
    pieces = re.split(r"(\d+)", device)
    return [int(p) if p.isdigit() else p for p in pieces]


def collect(gpsim_set):
    """Derive every device. Returns (rows, fuses, notes, left_out) with rows
    sorted 12-bit first, then by name."""
    rows, fuses, notes, left_out = [], [], {}, []
    for name in gpasm_names():
        props = gpasm_props(name)
        included, what = classify(name, props)
        if not included:
            left_out.append((name, what))
            continue
        row, rows_fuses, device_notes = derive(name, props, what, gpsim_set)
        rows.append(row)
        fuses += rows_fuses
        if device_notes:
            notes[row["device"]] = device_notes
    order = {r["device"]: (r["core"], natural_key(r["device"].replace("rfPIC", "PIC").upper()))
             for r in rows}
    rows.sort(key=lambda r: order[r["device"]])
    position = {r["device"]: i for i, r in enumerate(rows)}
    fuses.sort(key=lambda f: position[f["device"]])  # stable: keeps gpasm's order
    return rows, fuses, notes, left_out
