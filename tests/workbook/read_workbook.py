#!/usr/bin/env python3
"""Reads the first worksheet of a .xlsx or .xls workbook with the standard
library only and prints its cells as JSON:

    {"sheet": "Ark1", "cells": {"R1C1": {"type": "text", "value": "..."},
                                "R6C2": {"type": "number", "value": 1234.5, "format": "#,##0.00"}}}

.xlsx: the zip's workbook, relationships, shared strings, styles and sheet XML.
.xls: the compound file (header, DIFAT, FAT, directory, the "Workbook"
stream) and its BIFF8 records (SST with CONTINUE, XF, FORMAT, BOUNDSHEET,
LABELSST, LABEL, NUMBER, RK). Anything it does not understand is an error
(exit status 1), so a malformed file fails the test that reads it.
"""
import json
import re
import struct
import sys
import zipfile
import xml.etree.ElementTree as ET

BUILTIN_FORMATS = {0: "General", 1: "0", 2: "0.00", 3: "#,##0", 4: "#,##0.00", 49: "@"}


class BadFile(Exception):
    pass


# --- .xlsx -------------------------------------------------------------------------------------

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
      "p": "http://schemas.openxmlformats.org/package/2006/relationships"}


def text_of(si):
    # A string item: plain <t> or rich-text runs <r><t>.
    return "".join(t.text or "" for t in si.iter("{%s}t" % NS["m"]))


def column_number(letters):
    n = 0
    for ch in letters:
        n = n * 26 + (ord(ch) - ord("A") + 1)
    return n


def read_xlsx(path):
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad:
            raise BadFile("corrupt member " + bad)
        book = ET.fromstring(z.read("xl/workbook.xml"))
        first = book.find("m:sheets/m:sheet", NS)
        name = first.get("name")
        rid = first.get("{%s}id" % NS["r"])
        rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
        target = None
        for rel in rels.findall("p:Relationship", NS):
            if rel.get("Id") == rid:
                target = rel.get("Target")
        if target is None:
            raise BadFile("no relationship for the first sheet")
        target = target.lstrip("/")
        if not target.startswith("xl/"):
            target = "xl/" + target
        strings = []
        if "xl/sharedStrings.xml" in z.namelist():
            sst = ET.fromstring(z.read("xl/sharedStrings.xml"))
            strings = [text_of(si) for si in sst.findall("m:si", NS)]
        formats = dict(BUILTIN_FORMATS)
        xf_formats = []
        styles = ET.fromstring(z.read("xl/styles.xml"))
        for nf in styles.findall("m:numFmts/m:numFmt", NS):
            formats[int(nf.get("numFmtId"))] = nf.get("formatCode")
        for xf in styles.findall("m:cellXfs/m:xf", NS):
            xf_formats.append(formats.get(int(xf.get("numFmtId", "0")), "?"))
        sheet = ET.fromstring(z.read(target))
    cells = {}
    for c in sheet.iter("{%s}c" % NS["m"]):
        m = re.fullmatch(r"([A-Z]+)([0-9]+)", c.get("r"))
        address = "R%dC%d" % (int(m.group(2)), column_number(m.group(1)))
        kind = c.get("t", "n")
        v = c.find("m:v", NS)
        if kind == "s":
            cells[address] = {"type": "text", "value": strings[int(v.text)]}
        elif kind == "inlineStr":
            cells[address] = {"type": "text", "value": text_of(c.find("m:is", NS))}
        elif kind == "str":
            cells[address] = {"type": "text", "value": v.text or ""}
        elif kind == "n":
            if v is None:
                continue
            cells[address] = {"type": "number", "value": float(v.text),
                              "format": xf_formats[int(c.get("s", "0"))]}
        else:
            raise BadFile("cell type " + kind)
    return name, cells


# --- .xls: compound file --------------------------------------------------------------------------

FREE, END, FATSECT, DIFSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC


def read_compound_stream(data, wanted):
    if data[:8] != bytes.fromhex("D0CF11E0A1B11AE1"):
        raise BadFile("not a compound file")
    minor, major, order, shift = struct.unpack_from("<HHHH", data, 24)
    if order != 0xFFFE:
        raise BadFile("byte order")
    size = 1 << shift
    (n_fat, first_dir, _tx, cutoff, first_minifat, n_minifat,
     first_difat, n_difat) = struct.unpack_from("<IIIIIIII", data, 44)

    def sector(i):
        off = (i + 1) * size
        if off + size > len(data):
            raise BadFile("sector %d past the end" % i)
        return data[off:off + size]

    fat_sectors = [s for s in struct.unpack_from("<109I", data, 76) if s != FREE]
    d = first_difat
    for _ in range(n_difat):
        entries = struct.unpack("<%dI" % (size // 4), sector(d))
        fat_sectors += [s for s in entries[:-1] if s != FREE]
        d = entries[-1]
    if len(fat_sectors) != n_fat:
        raise BadFile("FAT has %d sectors, header says %d" % (len(fat_sectors), n_fat))
    fat = []
    for s in fat_sectors:
        fat += struct.unpack("<%dI" % (size // 4), sector(s))

    def chain(start):
        out, seen = [], set()
        while start != END:
            if start in seen or start >= len(fat):
                raise BadFile("broken sector chain")
            seen.add(start)
            out.append(start)
            start = fat[start]
        return out

    directory = b"".join(sector(s) for s in chain(first_dir))
    for off in range(0, len(directory), 128):
        entry = directory[off:off + 128]
        name_len = struct.unpack_from("<H", entry, 64)[0]
        kind = entry[66]
        name = entry[:max(name_len - 2, 0)].decode("utf-16-le")
        start, length = struct.unpack_from("<IQ", entry, 116)
        if kind == 2 and name == wanted:
            if length < cutoff:
                raise BadFile("stream in the mini stream")
            stream = b"".join(sector(s) for s in chain(start))
            if len(stream) < length:
                raise BadFile("stream shorter than its size")
            return stream[:length]
    raise BadFile("no stream " + wanted)


# --- .xls: BIFF8 records --------------------------------------------------------------------------

def records(stream):
    # Zeros after the last record (a short stream's padding) read as empty
    # records of type 0; the readers stop at their EOF before them.
    pos = 0
    while pos + 4 <= len(stream):
        rtype, length = struct.unpack_from("<HH", stream, pos)
        yield pos, rtype, stream[pos + 4:pos + 4 + length]
        pos += 4 + length


class Pieces:
    """The SST record's data and its CONTINUE records, read as one stream
    in which a string's characters may continue in the next piece, which then
    starts with a new flags byte."""

    def __init__(self, parts, positions):
        self.parts, self.positions, self.i, self.pos = parts, positions, 0, 0

    def here(self):
        # The stream position of the next string, after its record header.
        self.need()
        return self.positions[self.i] + 4 + self.pos

    def need(self):
        if self.pos >= len(self.parts[self.i]):
            self.i += 1
            self.pos = 0

    def take(self, n):
        self.need()
        piece = self.parts[self.i]
        if self.pos + n > len(piece):
            raise BadFile("a string header runs over a record boundary")
        b = piece[self.pos:self.pos + n]
        self.pos += n
        return b

    def chars(self, count, wide):
        out = []
        while count:
            if self.pos >= len(self.parts[self.i]):
                self.i += 1
                self.pos = 0
                wide = self.parts[self.i][0] & 1
                self.pos = 1
            piece = self.parts[self.i]
            size = 2 if wide else 1
            n = min(count, (len(piece) - self.pos) // size)
            raw = piece[self.pos:self.pos + n * size]
            out.append(raw.decode("utf-16-le" if wide else "latin-1"))
            self.pos += n * size
            count -= n
        return "".join(out)


def read_string(p):
    count, flags = struct.unpack("<HB", p.take(3))
    if flags & ~1:
        raise BadFile("rich or extended strings are not expected")
    return p.chars(count, flags & 1)


def unicode_string(data, pos, len_size):
    count = data[pos] if len_size == 1 else struct.unpack_from("<H", data, pos)[0]
    pos += len_size
    flags = data[pos]
    pos += 1
    if flags & 1:
        return data[pos:pos + 2 * count].decode("utf-16-le")
    return data[pos:pos + count].decode("latin-1")


def rk_value(rk):
    if rk & 2:
        v = float(rk >> 2 if not rk & 0x80000000 else (rk >> 2) - (1 << 30))
    else:
        v = struct.unpack("<d", struct.pack("<Q", (rk & 0xFFFFFFFC) << 32))[0]
    return v / 100 if rk & 1 else v


def read_xls(path):
    with open(path, "rb") as f:
        stream = read_compound_stream(f.read(), "Workbook")
    recs = list(records(stream))
    if not recs or recs[0][1] != 0x0809 or struct.unpack_from("<HH", recs[0][2])[0:2] != (0x0600, 0x0005):
        raise BadFile("the stream does not begin with the globals of a BIFF8 workbook")
    formats = dict(BUILTIN_FORMATS)
    xfs, sheets, strings = [], [], []
    by_pos_all = {pos: k for k, (pos, _t, _d) in enumerate(recs)}
    i = 0
    while True:
        pos, rtype, data = recs[i]
        if rtype == 0x041E:
            formats[struct.unpack_from("<H", data)[0]] = unicode_string(data, 2, 2)
        elif rtype == 0x00E0:
            xfs.append(struct.unpack_from("<H", data, 2)[0])
        elif rtype == 0x0085:
            sheets.append((struct.unpack_from("<I", data)[0], unicode_string(data, 6, 1)))
        elif rtype == 0x00FC:
            parts, positions = [data], [pos]
            while recs[i + 1][1] == 0x003C:
                i += 1
                parts.append(recs[i][2])
                positions.append(recs[i][0])
            total, unique = struct.unpack_from("<II", data)
            p = Pieces(parts, positions)
            p.pos = 8
            starts = []
            for _ in range(unique):
                starts.append(p.here())
                strings.append(read_string(p))
            if p.i != len(parts) - 1 or p.pos != len(parts[-1]):
                raise BadFile("bytes left over in the shared strings")
            if recs[i + 1][1] == 0x00FF:
                # The index: every bucket's first string, where it begins.
                i += 1
                ext = recs[i][2]
                per_bucket = struct.unpack_from("<H", ext)[0]
                buckets = (len(ext) - 2) // 8
                if buckets != (unique + per_bucket - 1) // per_bucket:
                    raise BadFile("EXTSST has %d buckets for %d strings" % (buckets, unique))
                for k in range(buckets):
                    ib, offset = struct.unpack_from("<IH", ext, 2 + 8 * k)
                    if ib != starts[k * per_bucket] or recs[by_pos_all[ib - offset]][1] not in (0x00FC, 0x003C):
                        raise BadFile("EXTSST bucket %d points elsewhere" % k)
        elif rtype == 0x000A:
            break
        i += 1
    offset, name = sheets[0]
    by_pos = {pos: k for k, (pos, _t, _d) in enumerate(recs)}
    if offset not in by_pos:
        raise BadFile("the sheet's offset is not a record")
    k = by_pos[offset]
    if recs[k][1] != 0x0809 or struct.unpack_from("<H", recs[k][2], 2)[0] != 0x0010:
        raise BadFile("no worksheet BOF at the sheet's offset")
    cells = {}

    def number(row, col, xf, value):
        cells["R%dC%d" % (row + 1, col + 1)] = {"type": "number", "value": value,
                                                "format": formats.get(xfs[xf], "?")}

    for _pos, rtype, data in recs[k + 1:]:
        if rtype == 0x000A:
            break
        if rtype == 0x00FD:
            row, col, xf, isst = struct.unpack_from("<HHHI", data)
            cells["R%dC%d" % (row + 1, col + 1)] = {"type": "text", "value": strings[isst]}
        elif rtype == 0x0204:
            row, col, xf = struct.unpack_from("<HHH", data)
            cells["R%dC%d" % (row + 1, col + 1)] = {"type": "text", "value": unicode_string(data, 6, 2)}
        elif rtype == 0x0203:
            row, col, xf = struct.unpack_from("<HHH", data)
            number(row, col, xf, struct.unpack_from("<d", data, 6)[0])
        elif rtype == 0x027E:
            row, col, xf, rk = struct.unpack_from("<HHHI", data)
            number(row, col, xf, rk_value(rk))
    else:
        raise BadFile("the sheet has no EOF")
    return name, cells


def main():
    path = sys.argv[1]
    try:
        if path.lower().endswith(".xlsx"):
            name, cells = read_xlsx(path)
        else:
            name, cells = read_xls(path)
    except (BadFile, KeyError, IndexError, struct.error, zipfile.BadZipFile, ET.ParseError) as e:
        print("cannot read %s: %s" % (path, e), file=sys.stderr)
        return 1
    json.dump({"sheet": name, "cells": cells}, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
