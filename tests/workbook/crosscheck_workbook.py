#!/usr/bin/env python3
"""Reads a workbook with Debian's xlrd (.xls) or openpyxl (.xlsx) and checks
that they find the same cells, values and number formats as read_workbook.py.
Exit status 0 when they agree, 1 when they do not, 77 when the library is
not installed."""
import json
import os
import subprocess
import sys


def ours(path):
    here = os.path.dirname(os.path.abspath(__file__))
    out = subprocess.check_output([sys.executable, os.path.join(here, "read_workbook.py"), path])
    return json.loads(out)["cells"]


def theirs_xls(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    cells = {}
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            key = "R%dC%d" % (r + 1, c + 1)
            if cell.ctype == xlrd.XL_CELL_TEXT:
                cells[key] = {"type": "text", "value": cell.value}
            else:
                fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
                cells[key] = {"type": "number", "value": cell.value, "format": fmt}
    return sheet.name, cells


def theirs_xlsx(path):
    import openpyxl
    sheet = openpyxl.load_workbook(path).worksheets[0]
    cells = {}
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            key = "R%dC%d" % (cell.row, cell.column)
            if isinstance(cell.value, str):
                cells[key] = {"type": "text", "value": cell.value}
            else:
                cells[key] = {"type": "number", "value": float(cell.value), "format": cell.number_format}
    return sheet.title, cells


def main():
    path = sys.argv[1]
    try:
        name, theirs = theirs_xlsx(path) if path.lower().endswith(".xlsx") else theirs_xls(path)
    except ImportError as e:
        print(e, file=sys.stderr)
        return 77
    mine = ours(path)
    if name != "Ark1":
        print("sheet %r" % name, file=sys.stderr)
        return 1
    differ = [k for k in sorted(set(mine) | set(theirs)) if mine.get(k) != theirs.get(k)]
    for k in differ[:20]:
        print("%s: ours %r, theirs %r" % (k, mine.get(k), theirs.get(k)), file=sys.stderr)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
