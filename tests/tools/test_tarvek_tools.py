#!/usr/bin/env python3
"""The module the scripts under tools/ share: its Intel HEX reader and CSV tables."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from tarvek_tools.csvfile import read_csv, read_csv_table, write_csv  # noqa: E402
from tarvek_tools.generated import write_or_check  # noqa: E402
from tarvek_tools.intel_hex import HexError, parse_bytes, read_words, to_words  # noqa: E402

# Checked with srec_cat: two bytes at 0, four at 0x10010 after an extended
# linear address, two at 0x10004 after an extended segment address, a start
# address that carries no data, the end, and a record after the end.
RECORDS = """\
:040000000530A00027

:020000040001F9
:040010001122334442
:020000021000EC
:02000400AABB95
:0400000300001234B3
:00000001FF
:01002000558A
"""


class IntelHex(unittest.TestCase):
    def test_records(self):
        self.assertEqual(parse_bytes(RECORDS.splitlines()), {
            0x0: 0x05, 0x1: 0x30, 0x2: 0xA0, 0x3: 0x00,
            0x10010: 0x11, 0x10011: 0x22, 0x10012: 0x33, 0x10013: 0x44,
            0x10004: 0xAA, 0x10005: 0xBB})

    def test_faults(self):
        cases = [
            (":040000000530A00028", "x.hex:2: bad checksum 0x28, expected 0x27"),
            ("040000000530A00027", "x.hex:2: not an Intel HEX record"),
            (":040000000530A0002", "x.hex:2: not an Intel HEX record"),
            (":0400000G0530A00027", "x.hex:2: not an Intel HEX record"),
            (":050000000530A00026", "x.hex:2: record length does not match its byte count"),
            (":FF", "x.hex:2: record length does not match its byte count"),
            (":0100000401FA", "x.hex:2: address record with 1 data bytes"),
            (":00000006FA", "x.hex:2: unknown record type 06"),
        ]
        for line, message in cases:
            with self.subTest(line=line):
                with self.assertRaises(HexError) as caught:
                    parse_bytes([":0000000000\n", line + "\n"], "x.hex")
                self.assertEqual(str(caught.exception), message)

    def test_words(self):
        # Low byte first; a word with one byte written reads 0xFF for the other.
        self.assertEqual(to_words({0: 0x05, 1: 0x30, 0x4201: 0x12, 0x4202: 0x34}),
                         {0: 0x3005, 0x2100: 0x12FF, 0x2101: 0xFF34})

    def test_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "a.hex")
            with open(path, "w") as f:
                f.write(":020000040000FA\r\n:040000000530A00027\r\n:02400E00393F38\r\n:00000001FF\r\n")
            self.assertEqual(read_words(path), {0: 0x3005, 1: 0x00A0, 0x2007: 0x3F39})


class CsvTables(unittest.TestCase):
    def test_round_trip(self):
        columns = ["device", "note", "address"]
        rows = [
            {"device": "PIC16F84", "note": "bank 0, bank 1", "address": "0x0C"},
            {"device": "PIC12F675", "note": 'says "yes"', "address": ""},
        ]
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "t.csv")
            write_csv(path, columns, rows)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b'device,note,address\n'
                                           b'PIC16F84,"bank 0, bank 1",0x0C\n'
                                           b'PIC12F675,"says ""yes""",\n')
            self.assertEqual(read_csv(path), rows)
            self.assertEqual(read_csv_table(path), (columns, rows))



class GeneratedFile(unittest.TestCase):
    def test_write_then_check(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "table.cpp")
            # A missing file differs; written, it is up to date; changed, it differs again.
            self.assertEqual(write_or_check("gen", path, "table.cpp", "a\n", True, ""), 1)
            self.assertEqual(write_or_check("gen", path, "table.cpp", "a\n", False, "1 device"), 0)
            with open(path) as f:
                self.assertEqual(f.read(), "a\n")
            self.assertEqual(write_or_check("gen", path, "table.cpp", "a\n", True, ""), 0)
            self.assertEqual(write_or_check("gen", path, "table.cpp", "b\n", True, ""), 1)

if __name__ == "__main__":
    unittest.main()
