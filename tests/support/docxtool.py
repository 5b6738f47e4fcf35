#!/usr/bin/env python3
"""Packs and reads .docx archives for the tests, apart from the program's
own document code.

  docxtool.py pack <dir> <out.docx>   every file below dir, by its relative
                                      name, "[Content_Types].xml" first
  docxtool.py read <docx>             JSON on standard output: per XML part
                                      of word/, its paragraphs' texts and
                                      each bookmark's text and runs
"""
import json
import os
import sys
import zipfile
import xml.etree.ElementTree as ET

W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'


def pack(directory, out):
    names = []
    for root, _, files in os.walk(directory):
        for f in files:
            full = os.path.join(root, f)
            names.append(os.path.relpath(full, directory).replace(os.sep, '/'))
    names.sort(key=lambda n: (n != '[Content_Types].xml', n))
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for n in names:
            with open(os.path.join(directory, n), 'rb') as fh:
                z.writestr(n, fh.read())


def run_format(run):
    """The run's formatting as "name" or "name=value" items, sorted."""
    rpr = run.find(W + 'rPr')
    items = []
    if rpr is not None:
        for c in rpr:
            name = c.tag.replace(W, '')
            val = c.get(W + 'val')
            items.append(name if val is None else name + '=' + val)
    return sorted(items)


def run_text(run):
    out = ''
    for c in run:
        if c.tag == W + 't':
            out += c.text or ''
        elif c.tag == W + 'br':
            out += '\n'
    return out


def read_part(xml):
    root = ET.fromstring(xml)
    order = list(root.iter())   # document order
    paragraphs = []
    for p in root.iter(W + 'p'):
        paragraphs.append(''.join(run_text(r) for r in p.iter(W + 'r')))
    bookmarks = {}
    for i, node in enumerate(order):
        if node.tag != W + 'bookmarkStart':
            continue
        ident = node.get(W + 'id')
        runs = []
        for other in order[i + 1:]:
            if other.tag == W + 'bookmarkEnd' and other.get(W + 'id') == ident:
                break
            if other.tag == W + 'r':
                runs.append({'text': run_text(other), 'format': run_format(other)})
        bookmarks[node.get(W + 'name')] = {
            'text': ''.join(r['text'] for r in runs),
            'runs': runs,
        }
    return {'paragraphs': paragraphs, 'bookmarks': bookmarks}


def read(path):
    out = {'parts': {}, 'names': []}
    with zipfile.ZipFile(path) as z:
        if z.testzip() is not None:
            raise SystemExit('bad CRC')
        for n in z.namelist():
            out['names'].append(n)
            if n.startswith('word/') and n.endswith('.xml') and '/_rels/' not in n:
                out['parts'][n] = read_part(z.read(n))
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == '__main__':
    if sys.argv[1] == 'pack':
        pack(sys.argv[2], sys.argv[3])
    else:
        read(sys.argv[2])
