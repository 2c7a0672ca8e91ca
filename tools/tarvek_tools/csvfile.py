"""The CSV tables of data/: a header line, then one row per line, read as
dicts keyed by the header's column names, and written with Unix line ends."""

import csv


def read_csv(path):
    """The rows of the table at path, each a dict of column name to text."""
    return read_csv_table(path)[1]


def read_csv_table(path):
    """(column names in file order, rows) of the table at path."""
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.DictReader(f)
        return reader.fieldnames, list(reader)


def write_csv(path, columns, rows):
    """Write rows (dicts) under a header of columns, in that column order."""
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.DictWriter(f, fieldnames=columns, lineterminator="\n")
        writer.writeheader()
        writer.writerows(rows)
