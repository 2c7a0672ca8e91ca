#!/usr/bin/env python3
"""Write codegen/flash_devices.cpp, the table of the flash-era devices, from
data/devices/devices.csv and fuses.csv, and codegen/enhanced_devices.cpp,
the enhanced mid-range parts, from data/devices/enhanced/.

Usage: tools/devices/gen_table.py [--check]

Every device of devices.csv that is not one of the first device table's
(column legacy) becomes a row: memory sizes, ID and configuration
addresses, the erased configuration words, the banks, the general-purpose
RAM, the registers that more than one bank reaches (from the RAM ranges and
data/registers/registers.csv), the calibration word, and its configuration
fields with their settings. The enhanced parts list no registers that more
than one bank reaches: their core registers and common RAM, which every
bank reaches, are the core's (target/core.h). With --check nothing is
written: the exit status says whether the committed files are what the data
gives (0) or not (1).
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tarvek_tools.csvfile import read_csv  # noqa: E402
from tarvek_tools.generated import write_or_check  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(REPO, "data", "devices")
REGISTERS = os.path.join(REPO, "data", "registers", "registers.csv")

# The 14-bit core's registers that are the same in every bank: INDF, PCL,
# STATUS, FSR, PCLATH, INTCON.
CORE_14BIT_EVERY_BANK = (0x00, 0x02, 0x03, 0x04, 0x0A, 0x0B)
OUT = os.path.join(REPO, "codegen", "flash_devices.cpp")
ENHANCED_OUT = os.path.join(REPO, "codegen", "enhanced_devices.cpp")
# The most configuration words of a part (DeviceInfo::config_defaults).
MAX_CONFIG_WORDS = 4


def num(text):
    return int(text, 0)


def ident(device):
    return re.sub(r"[^A-Za-z0-9]", "_", device)


def ram_ranges(row):
    """General-purpose RAM as (first, last) pairs, mirrors included, merged."""
    spans = []
    for part in row["gpr_ranges"].split() + row.get("gpr_mirror_addresses", "").split():
        m = re.match(r"(0x[0-9A-Fa-f]+)-(0x[0-9A-Fa-f]+)", part)
        if m:
            spans.append((num(m.group(1)), num(m.group(2))))
    spans.sort()
    merged = []
    for first, last in spans:
        if merged and first <= merged[-1][1] + 1:
            merged[-1] = (merged[-1][0], max(merged[-1][1], last))
        else:
            merged.append((first, last))
    return merged


def sfr_addresses():
    """By device, the addresses that registers.csv names."""
    named = {}
    for r in read_csv(REGISTERS):
        if r["address"]:
            named.setdefault(r["device"], set()).add(num(r["address"]))
    return named


def mirrors(row, named):
    """Runs of full addresses whose register more than one bank reaches, as
    (first, last, bank mask). The register at an address is reached from
    the banks that share it at the same offset:
    - general-purpose RAM, from the banks its range lists ([bank all],
      [bank 0+2]); the mirror addresses are those banks' addresses;
    - on the 12-bit core, the special-function registers below 0x10 from
      every bank;
    - on the 14-bit core, INDF, PCL, STATUS, FSR, PCLATH and INTCON from
      every bank, and a special-function register of bank 0 or 1 from bank
      2 or 3 where that bank's address at the same offset names no register
      of its own and holds no RAM (TMR0 at 0x101, TRISB at 0x186)."""
    size = int(row["bank_size"])
    banks = int(row["banks"])
    if banks < 2:
        return []
    everyone = (1 << banks) - 1
    top = num(row["max_ram_addr"])
    reach = {}
    gpr = set()
    for m in re.finditer(r"(0x[0-9A-Fa-f]+)-(0x[0-9A-Fa-f]+)\[bank ([0-9+]+|all)\]", row["gpr_ranges"]):
        first, last = num(m.group(1)), num(m.group(2))
        shared = everyone if m.group(3) == "all" else sum(1 << int(b) for b in m.group(3).split("+"))
        for a in range(first, last + 1):
            for b in range(banks):
                if shared >> b & 1:
                    reach[b * size + a % size] = shared
                    gpr.add(b * size + a % size)
    sfrs = named.get(row["device"], set())
    for a in range(top + 1):
        if a in gpr:
            continue
        offset = a % size
        if row["core"] == "12-bit":
            if offset < 0x10:
                reach[a] = everyone
        elif offset in CORE_14BIT_EVERY_BANK:
            reach[a] = everyone
        elif banks == 4:
            partner = a ^ (2 * size)
            own = 1 << (a // size)
            low, high = min(a, partner), max(a, partner)
            if low in sfrs and high not in sfrs and high not in gpr and high <= top:
                reach[a] = own | 1 << (partner // size)
    runs = []
    for a in range(top + 1):
        mask = reach.get(a, 1 << (a // size))
        if mask == 1 << (a // size):
            continue
        if runs and runs[-1][1] == a - 1 and runs[-1][2] == mask:
            runs[-1] = (runs[-1][0], a, mask)
        else:
            runs.append((a, a, mask))
    return runs


def calibration(row):
    """The program word that holds a factory calibration instruction, or -1."""
    m = re.match(r"(0x[0-9A-Fa-f]+) (retlw|movlw)$", row.get("calibration", "").strip())
    return num(m.group(1)) if m else -1


def config_fields(row, fuses):
    """The device's configuration fields in data order: word index, the mask
    of all its settings, and the settings."""
    addresses = [num(a) for a in row["config_addresses"].split(";")]
    fields = {}
    for f in fuses:
        if f["device"] != row["device"]:
            continue
        field = fields.setdefault(f["field"], {
            "word": addresses.index(num(f["config_address"])), "mask": 0, "settings": []})
        field["mask"] |= num(f["mask"])
        field["settings"].append((f["setting"], num(f["value"])))
    return fields


def generate(enhanced=False):
    data = os.path.join(DATA, "enhanced") if enhanced else DATA
    devices = [r for r in read_csv(os.path.join(data, "devices.csv")) if r.get("legacy") != "yes"]
    fuses = read_csv(os.path.join(data, "fuses.csv"))
    table, count = ("enhanced_device_table", "ENHANCED_DEVICE_COUNT") if enhanced else ("flash_device_table", "FLASH_DEVICE_COUNT")
    out = []
    w = out.append
    if enhanced:
        w("// Generated by tools/devices/gen_table.py from data/devices/enhanced/; do not edit.")
        w("// The enhanced mid-range PICs (14-bit words, 49 instructions).")
    else:
        w("// Generated by tools/devices/gen_table.py from data/devices/; do not edit.")
        w("// The devices of today's flash PICs with the 12-bit and 14-bit cores.")
    w('#include "codegen/devices.h"')
    w("")
    w("namespace tarvek {")
    w("")
    w("namespace {")
    w("")
    fields_of = {row["device"]: config_fields(row, fuses) for row in devices}
    named = sfr_addresses()
    mirrors_of = {row["device"]: [] if enhanced else mirrors(row, named) for row in devices}
    for row in devices:
        cid = ident(row["device"])
        fields = fields_of[row["device"]]
        for key, f in fields.items():
            settings = ", ".join('{"%s", 0x%04X}' % (s, v) for s, v in f["settings"])
            w("constexpr ConfigSetting %s_%s[] = {%s};" % (cid, ident(key), settings))
        if fields:
            w("constexpr ConfigField %s_fields[] = {" % cid)
            for key, f in fields.items():
                w('    {"%s", %d, 0x%04X, %s_%s, %d},' % (key, f["word"], f["mask"], cid, ident(key), len(f["settings"])))
            w("};")
        w("constexpr RamRange %s_ram[] = {%s};" % (cid, ", ".join("{0x%03X, 0x%03X}" % r for r in ram_ranges(row))))
        if mirrors_of[row["device"]]:
            w("constexpr BankMirror %s_mirrors[] = {%s};" % (
                cid, ", ".join("{0x%03X, 0x%03X, 0x%02X}" % r for r in mirrors_of[row["device"]])))
        w("")
    w("}  // namespace")
    w("")
    w("// clang-format off")
    w("const DeviceInfo %s[%s] = {" % (table, count))
    for row in devices:
        name = row["device"]
        cid = ident(name)
        core = {"12-bit": "CORE_12BIT", "14-bit": "CORE_14BIT", "14-bit enhanced": "CORE_14BIT_ENHANCED"}[row["core"]]
        width = 0xFFF if row["core"] == "12-bit" else 0x3FFF
        addresses = [num(a) for a in row["config_addresses"].split(";")]
        # The enhanced parts keep gputils' 16-bit erased words (0xFFFF): their
        # object files carry the two bits above the 14 as gpasm writes them.
        keep = 0xFFFF if enhanced else width
        defaults = [num(d) & keep for d in row["config_erased_default"].split(";")] if row["config_erased_default"] else [width]
        defaults += [width] * (2 - len(defaults))
        assert len(defaults) <= MAX_CONFIG_WORDS
        fields = fields_of[name]
        max_ram = num(row["max_ram_addr"])
        runs = mirrors_of[name]
        w('    {"%s", %s, 0x%03X, %s, 0x%04X, 0x%04X, 0, %s, %s, 0x%03X, %d, {%s}, %s, %d, %s_ram, %d, %d, %s, %d},' % (
            name[3:] if name.upper().startswith("PIC") else name,
            row["program_words"], max_ram + 1, row["data_eeprom_bytes"] or "0",
            num(row["id_locations"].split("-")[0]), addresses[0], core, row["banks"], max_ram, len(addresses),
            ", ".join("0x%04X" % d for d in defaults),
            ("%s_fields" % cid) if fields else "nullptr", len(fields),
            cid, len(ram_ranges(row)), calibration(row),
            ("%s_mirrors" % cid) if runs else "nullptr", len(runs)))
    w("};")
    w("// clang-format on")
    w("")
    w("static_assert(sizeof %s / sizeof %s[0] == %d);" % (table, table, len(devices)))
    w("")
    w("}  // namespace tarvek")
    return "\n".join(out) + "\n", len(devices)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    status = 0
    for enhanced, out, shown in ((False, OUT, "codegen/flash_devices.cpp"),
                                 (True, ENHANCED_OUT, "codegen/enhanced_devices.cpp")):
        text, count = generate(enhanced)
        status |= write_or_check("gen_table", out, shown, text, args.check, "%s: %d devices" % (shown, count))
    sys.exit(status)

if __name__ == "__main__":
    main()
