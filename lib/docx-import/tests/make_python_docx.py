#!/usr/bin/python3
"""Writes the python-docx fixture packages into the folder given as the only
argument. What each package holds is listed in fixtures_test.cpp, which
checks the import against it; keep the two in step.

Runs as /usr/bin/python3: Debian's python3-docx is installed for that
interpreter only.
"""
import io
import struct
import sys
import zlib

import docx
from docx.enum.text import WD_ALIGN_PARAGRAPH, WD_BREAK
from docx.opc.constants import RELATIONSHIP_TYPE as RT
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Cm, Pt, RGBColor


def png(width, height):
    """A red RGB picture as PNG bytes."""
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def hyperlink(paragraph, url, text):
    rel = paragraph.part.relate_to(url, RT.HYPERLINK, is_external=True)
    link = OxmlElement("w:hyperlink")
    link.set(qn("r:id"), rel)
    run = OxmlElement("w:r")
    t = OxmlElement("w:t")
    t.text = text
    run.append(t)
    link.append(run)
    paragraph._p.append(link)


def list_item(document, text, level):
    paragraph = document.add_paragraph(text)
    num_pr = OxmlElement("w:numPr")
    ilvl = OxmlElement("w:ilvl")
    ilvl.set(qn("w:val"), str(level))
    num_id = OxmlElement("w:numId")
    num_id.set(qn("w:val"), "1")
    num_pr.append(ilvl)
    num_pr.append(num_id)
    paragraph._p.get_or_add_pPr().append(num_pr)


def runs_package(path):
    d = docx.Document()
    p = d.add_paragraph("Düz ")
    p.add_run("kalın").bold = True
    p.add_run(" ")
    p.add_run("eğik").italic = True
    p.add_run(" ")
    p.add_run("altı çizili").underline = True
    p.add_run(" ")
    p.add_run("üstü çizili").font.strike = True

    p = d.add_paragraph()
    p.alignment = WD_ALIGN_PARAGRAPH.CENTER
    p.add_run("büyük").font.size = Pt(18)
    p.add_run(" ")
    p.add_run("renkli").font.color.rgb = RGBColor(0x12, 0x34, 0x56)
    p.add_run(" ")
    p.add_run("eşaralıklı").font.name = "Liberation Mono"
    p.add_run(" x")
    p.add_run("2").font.superscript = True
    p.add_run(" H")
    p.add_run("2").font.subscript = True
    p.add_run("O")

    p = d.add_paragraph("Bağlantı: ")
    hyperlink(p, "https://example.com/ara?q=1&s=2", "örnek")
    p.add_run(" sonra")

    d.add_paragraph().add_run().add_picture(io.BytesIO(png(8, 4)), width=Cm(4), height=Cm(2))

    list_item(d, "birinci madde", 0)
    list_item(d, "alt madde", 1)

    p = d.add_paragraph()
    r = p.add_run("sekme")
    r.add_tab()
    r.add_text("sonra")

    # A tracked formatting change: the run is bold now and was italic before.
    p = d.add_paragraph()
    r = p.add_run("değişti")
    r.bold = True
    change = OxmlElement("w:rPrChange")
    change.set(qn("w:id"), "1")
    change.set(qn("w:author"), "test")
    old = OxmlElement("w:rPr")
    old.append(OxmlElement("w:i"))
    change.append(old)
    r._r.get_or_add_rPr().append(change)

    d.save(path)


def main():
    out = sys.argv[1]
    runs_package(out + "/pd_runs.docx")


if __name__ == "__main__":
    main()
