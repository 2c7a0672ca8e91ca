#!/usr/bin/env python3
"""The enhanced mid-range data (data/devices/enhanced, data/registers/enhanced)
without gputils: figures from the devices' datasheets, and the rules that tie
the columns and files together. verify_enhanced.py compares the data with
gputils itself."""

import os
import re
import sys
import unittest
from collections import defaultdict

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
from tarvek_tools.csvfile import read_csv  # noqa: E402

DEVICES = os.path.join(ROOT, "data", "devices", "enhanced")
REGISTERS = os.path.join(ROOT, "data", "registers", "enhanced")

# From the datasheets: program words, data RAM bytes, EEPROM bytes,
# configuration words.
DATASHEET = [
    ("PIC12F1501", 1024, 64, 0, 2),
    ("PIC12F1612", 2048, 256, 0, 3),
    ("PIC12F1822", 2048, 128, 256, 2),
    ("PIC12F1840", 4096, 256, 256, 2),
    ("PIC16F1454", 8192, 1024, 0, 2),
    ("PIC16F1509", 8192, 512, 0, 2),
    ("PIC16F1527", 16384, 1536, 0, 2),
    ("PIC16F1719", 16384, 2048, 0, 2),
    ("PIC16F1786", 8192, 1024, 256, 2),
    ("PIC16F1787", 8192, 1024, 256, 2),
    ("PIC16F1788", 16384, 2048, 256, 2),
    ("PIC16F1827", 4096, 384, 256, 2),
    ("PIC16F1829", 8192, 1024, 256, 2),
    ("PIC16F1847", 8192, 1024, 256, 2),
    ("PIC16F1938", 16384, 1024, 256, 2),
    ("PIC16LF18313", 2048, 256, 256, 4),
]

CORE_REGISTERS = ["INDF0", "INDF1", "PCL", "STATUS", "FSR0L", "FSR0H", "FSR1L", "FSR1H",
                  "BSR", "WREG", "PCLATH", "INTCON"]


def hexes(text):
    return [int(x, 16) for x in re.findall(r"0x[0-9A-F]+", text)]


class EnhancedDevices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rows = {r["device"]: r for r in read_csv(os.path.join(DEVICES, "devices.csv"))}
        cls.fuses = defaultdict(list)
        for f in read_csv(os.path.join(DEVICES, "fuses.csv")):
            cls.fuses[f["device"]].append(f)

    def test_datasheet_figures(self):
        for device, words, ram, eeprom, configs in DATASHEET:
            with self.subTest(device=device):
                r = self.rows[device]
                self.assertEqual((int(r["program_words"]), int(r["gpr_bytes"]),
                                  int(r["data_eeprom_bytes"]), int(r["config_words"])),
                                 (words, ram, eeprom, configs))

    def test_pic16f1827_memory_map(self):
        r = self.rows["PIC16F1827"]
        self.assertEqual(r["config_addresses"], "0x8007;0x8008")
        self.assertEqual(r["id_locations"], "0x8000-0x8003")
        self.assertEqual(r["eeprom_hex_range"], "0xF000-0xF0FF")
        self.assertEqual(r["eeprom_hex_byte_range"], "0x1E000-0x1E1FF")
        self.assertEqual(r["common_ram"], "0x70-0x7F")
        self.assertEqual(r["linear_ram"], "0x2000-0x216F")
        self.assertEqual((r["banks"], r["bsr_bits"], r["code_pages"]), ("32", "5", "2x2048"))

    def test_columns_agree(self):
        for device, r in self.rows.items():
            with self.subTest(device=device):
                self.assertEqual(r["core"], "14-bit enhanced")
                banks, size = int(r["banks"]), int(r["bank_size"])
                self.assertEqual(1 << int(r["bsr_bits"]), banks)
                self.assertEqual(int(r["max_ram_addr"], 16), banks * size - 1)
                pages, page = (int(x) for x in r["code_pages"].split("x"))
                self.assertEqual(pages, -(-int(r["program_words"]) // page))
                addresses = hexes(r["config_addresses"])
                self.assertEqual(len(addresses), int(r["config_words"]))
                self.assertEqual(addresses, list(range(0x8007, 0x8007 + len(addresses))))
                self.assertEqual(len(hexes(r["config_implemented_mask"])), len(addresses))
                # The linear RAM is the banked RAM; the common RAM is not in it.
                self.assertIn("%s[bank all]" % r["common_ram"], r["gpr_ranges"])
                lo, hi = hexes(r["common_ram"])
                self.assertEqual(int(r["linear_bytes"]), int(r["gpr_bytes"]) - (hi - lo + 1))
                eeprom = int(r["data_eeprom_bytes"])
                if eeprom:
                    start, end = hexes(r["eeprom_hex_range"])
                    self.assertEqual((start, end - start + 1), (0xF000, eeprom))
                    self.assertEqual(hexes(r["eeprom_hex_byte_range"]), [2 * start, 2 * end + 1])
                else:
                    self.assertEqual(r["eeprom_hex_range"] + r["eeprom_hex_byte_range"], "")

    def test_fuses_fit_their_words(self):
        for device, r in self.rows.items():
            masks = dict(zip(r["config_addresses"].split(";"), hexes(r["config_implemented_mask"])))
            fields = defaultdict(list)
            for f in self.fuses[device]:
                fields[(f["config_address"], f["field"])].append(f)
            with self.subTest(device=device):
                self.assertTrue(fields)
                for (address, field), settings in fields.items():
                    mask = int(settings[0]["mask"], 16)
                    self.assertEqual(mask & ~masks[address], 0, field)
                    self.assertEqual(sum(1 for s in settings if s["erased_default"] == "yes"), 1, field)
                    for s in settings:
                        self.assertEqual(int(s["value"], 16) & ~mask, 0, field)


class EnhancedRegisters(unittest.TestCase):
    def test_every_device_has_its_core_registers_and_ram(self):
        devices = {r["device"]: r for r in read_csv(os.path.join(DEVICES, "devices.csv"))}
        maps = {r["device"] for r in read_csv(os.path.join(REGISTERS, "devices.csv"))}
        self.assertEqual(maps, set(devices))
        registers = defaultdict(dict)
        for r in read_csv(os.path.join(REGISTERS, "registers.csv")):
            registers[r["device"]][r["register"]] = int(r["address"], 16)
        gpr = defaultdict(list)
        for g in read_csv(os.path.join(REGISTERS, "gpr.csv")):
            gpr[g["device"]].append("%s-%s[%s]" % (g["start"], g["end"], g["banks"]))
        for device, row in devices.items():
            with self.subTest(device=device):
                regs = registers[device]
                self.assertEqual([regs.get(n) for n in CORE_REGISTERS], list(range(12)))
                self.assertLessEqual(max(regs.values()), int(row["max_ram_addr"], 16))
                self.assertEqual(" ".join(gpr[device]), row["gpr_ranges"])

    def test_bits_belong_to_registers(self):
        registers = defaultdict(set)
        for r in read_csv(os.path.join(REGISTERS, "registers.csv")):
            registers[r["device"]].add(r["register"])
        numbers = defaultdict(set)
        for b in read_csv(os.path.join(REGISTERS, "bits.csv")):
            self.assertIn(b["register"], registers[b["device"]], b)
            self.assertIn(int(b["number"]), range(8), b)
            numbers[(b["device"], b["bit"])].add(b["number"])
        self.assertEqual([k for k, v in numbers.items() if len(v) > 1], [])


if __name__ == "__main__":
    unittest.main()
