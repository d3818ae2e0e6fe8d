#!/usr/bin/env python3
"""Reads written workbooks with xlrd and compares them with a table of expectations.

The table (JSON, written by the C++ tests) lists per file every sheet in order, every cell the
sheet must hold (row, column, "text" or "number", value, bold) and the column widths in the
file's unit. A sheet may hold no other cell and no other column width; xlrd must log nothing
(it logs its warnings even when asked to be quiet). Exit status 0 when everything agrees.
"""
import io
import json
import sys

import xlrd


def check_book(book_table, problems):
    path = book_table["file"]
    log = io.StringIO()
    try:
        book = xlrd.open_workbook(path, formatting_info=True, logfile=log, verbosity=0)
    except Exception as e:  # noqa: BLE001 - any failure to read is the finding
        problems.append(f"{path}: xlrd cannot read it: {e}")
        return 0
    if log.getvalue():
        problems.append(f"{path}: xlrd logged: {log.getvalue().strip()}")

    names = [s["name"] for s in book_table["sheets"]]
    if book.sheet_names() != names:
        problems.append(f"{path}: sheets {book.sheet_names()}, expected {names}")
        return 0

    checked = 0
    for table, sheet in zip(book_table["sheets"], book.sheets()):
        where = f"{path} [{table['name']}]"
        expected = {}
        for row, col, kind, value, bold in table["cells"]:
            if (row, col) in expected:
                problems.append(f"{where}: expectation for ({row}, {col}) given twice")
            expected[(row, col)] = (kind, value, bold)
        for row in range(sheet.nrows):
            for col in range(sheet.ncols):
                cell = sheet.cell(row, col)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                if (row, col) not in expected:
                    problems.append(f"{where}: unexpected cell ({row}, {col}) = {cell.value!r}")
        for (row, col), (kind, value, bold) in expected.items():
            checked += 1
            if row >= sheet.nrows or col >= sheet.ncols:
                problems.append(f"{where}: no cell ({row}, {col}), expected {value!r}")
                continue
            cell = sheet.cell(row, col)
            want_type = xlrd.XL_CELL_TEXT if kind == "text" else xlrd.XL_CELL_NUMBER
            if cell.ctype != want_type:
                problems.append(f"{where}: ({row}, {col}) has type {cell.ctype} value {cell.value!r},"
                                f" expected {kind} {value!r}")
                continue
            if cell.value != value:
                problems.append(f"{where}: ({row}, {col}) = {cell.value!r}, expected {value!r}")
            font = book.font_list[book.xf_list[cell.xf_index].font_index]
            # Readers look at the weight or at the font record's bold bit: both must agree.
            if (font.weight == 700) != bold or font.weight not in (400, 700) or bool(font.bold) != bold:
                problems.append(f"{where}: ({row}, {col}) font weight {font.weight} bold bit"
                                f" {int(bool(font.bold))}, expected {'bold' if bold else 'plain'}")
        widths = {int(c): w for c, w in table["widths"].items()}
        got = {c: info.width for c, info in sheet.colinfo_map.items()}
        if got != widths:
            problems.append(f"{where}: column widths {got}, expected {widths}")
    return checked


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        books = json.load(f)
    problems = []
    cells = 0
    for table in books:
        cells += check_book(table, problems)
    for p in problems[:60]:
        print(p)
    if len(problems) > 60:
        print(f"... and {len(problems) - 60} more")
    print(f"xlrd {xlrd.__VERSION__}: {len(books)} workbooks, {cells} cells checked,"
          f" {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
