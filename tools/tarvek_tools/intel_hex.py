"""Reads Intel HEX files, as gpasm and tarvek write them (INHX8M, INHX32).

Records: data (00), end of file (01), extended segment address (02),
extended linear address (04); the start addresses (03, 05) are skipped.
A record whose length or checksum is wrong, or a line that is not a
record, raises HexError naming the file and line."""


class HexError(ValueError):
    pass


def read_bytes(path):
    """{byte address: byte} of the data records of the file at path."""
    with open(path, encoding="ascii", errors="replace") as f:
        return parse_bytes(f, path)


def read_words(path):
    """{word address: 16-bit word}, low byte first, of the file at path."""
    return to_words(read_bytes(path))


def to_words(memory):
    """{word address: 16-bit word} from {byte address: byte}. A word with only
    one of its bytes present (gpasm writes odd addresses for an org inside
    the data EEPROM) reads 0xFF for the other."""
    words = {}
    for address in sorted(memory):
        word = address // 2
        words[word] = memory.get(word * 2, 0xFF) | memory.get(word * 2 + 1, 0xFF) << 8
    return words


def parse_bytes(lines, name="<hex>"):
    """{byte address: byte} of the records in lines (strings); name is what
    an error message calls the file. Blank lines are skipped; reading stops
    at the end-of-file record."""
    memory = {}
    base = 0
    for number, line in enumerate(lines, 1):
        line = line.strip()
        if not line:
            continue

        def fail(what):
            raise HexError("%s:%d: %s" % (name, number, what))

        if not line.startswith(":"):
            fail("not an Intel HEX record")
        try:
            record = bytes.fromhex(line[1:])
        except ValueError:
            fail("not an Intel HEX record")
        if len(record) < 5 or len(record) != 5 + record[0]:
            fail("record length does not match its byte count")
        if sum(record) & 0xFF:
            fail("bad checksum 0x%02X, expected 0x%02X"
                 % (record[-1], -sum(record[:-1]) & 0xFF))
        count, address, kind = record[0], record[1] << 8 | record[2], record[3]
        data = record[4:4 + count]
        if kind == 0:
            for i, byte in enumerate(data):
                memory[base + address + i] = byte
        elif kind == 1:
            break
        elif kind in (2, 4):
            if count != 2:
                fail("address record with %d data bytes" % count)
            value = data[0] << 8 | data[1]
            base = value << 4 if kind == 2 else value << 16
        elif kind not in (3, 5):
            fail("unknown record type %02X" % kind)
    return memory
