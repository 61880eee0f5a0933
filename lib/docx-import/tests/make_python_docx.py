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
from docx.enum.section import WD_ORIENT
from docx.enum.style import WD_STYLE_TYPE
from docx.enum.text import WD_ALIGN_PARAGRAPH, WD_BREAK
from docx.opc.constants import RELATIONSHIP_TYPE as RT
from docx.oxml import OxmlElement, parse_xml
from docx.oxml.ns import nsdecls, qn
from docx.shared import Cm, Pt, RGBColor, Twips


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


def styles_package(path):
    """Paragraph styles along basedOn chains (one of them 20 long), paragraph
    styles with run properties, and a character style."""
    d = docx.Document()
    styles = d.styles
    ana = styles.add_style("Ana", WD_STYLE_TYPE.PARAGRAPH)
    ana.base_style = styles["Normal"]
    ana.font.bold = True
    ana.paragraph_format.alignment = WD_ALIGN_PARAGRAPH.CENTER
    ana.paragraph_format.space_after = Pt(6)
    alt = styles.add_style("Alt", WD_STYLE_TYPE.PARAGRAPH)
    alt.base_style = ana
    alt.font.italic = True
    alt.paragraph_format.space_after = Pt(0)
    vurgu = styles.add_style("Vurgu", WD_STYLE_TYPE.CHARACTER)
    vurgu.font.color.rgb = RGBColor(0x33, 0x66, 0x99)
    vurgu.font.underline = True

    # K01 is based on K02, ..., K20 on Normal; K16 sets the size, K20 the colour.
    chain = {}
    for i in range(20, 0, -1):
        k = styles.add_style("K%02d" % i, WD_STYLE_TYPE.PARAGRAPH)
        k.base_style = styles["Normal"] if i == 20 else chain[i + 1]
        chain[i] = k
    chain[16].font.size = Pt(9)
    chain[20].font.color.rgb = RGBColor(0x99, 0x00, 0x00)

    d.add_paragraph("Ana stil", style="Ana")
    p = d.add_paragraph("Alt stil ", style="Alt")
    p.add_run("vurgulu", style="Vurgu")
    d.add_paragraph("yirmi halka", style="K01")
    d.add_paragraph("on altı halka", style="K05")
    d.save(path)


def cycle_package(path):
    """Two paragraph styles each based on the other. LibreOffice 7.4 crashes
    on this package, so only the import reads it."""
    d = docx.Document()
    styles = d.styles
    d1 = styles.add_style("Dongu1", WD_STYLE_TYPE.PARAGRAPH)
    d2 = styles.add_style("Dongu2", WD_STYLE_TYPE.PARAGRAPH)
    d1.base_style = d2
    d2.base_style = d1
    d1.font.size = Pt(15)
    d2.font.strike = True
    d.add_paragraph("döngü bir", style="Dongu1")
    d.add_paragraph("döngü iki", style="Dongu2")
    d.add_paragraph("düz")
    d.save(path)


# Level texts of every kind the import tells apart, with their formats and
# indents (twentieths of a point).
LEVELS = [
    ("decimal", "%1.", 720, 360),
    ("decimal", "%2)", 1080, 360),
    ("decimal", "(%3)", 1440, 360),
    ("decimal", "%4-", 1800, 360),
    ("decimal", "%4.%5.", 2160, 360),
    ("decimal", "", 2520, 360),
    ("lowerRoman", "%7)", 2880, 360),
    ("bullet", "\u2022", 3240, 360),
    ("upperLetter", "%9.", 3600, 360),
]


def numbered(document, text, num_id, level=None):
    paragraph = document.add_paragraph(text)
    num_pr = OxmlElement("w:numPr")
    if level is not None:
        ilvl = OxmlElement("w:ilvl")
        ilvl.set(qn("w:val"), str(level))
        num_pr.append(ilvl)
    num = OxmlElement("w:numId")
    num.set(qn("w:val"), str(num_id))
    num_pr.append(num)
    paragraph._p.get_or_add_pPr().append(num_pr)


def lists_package(path):
    """One list definition with a level of each kind, a numId nothing
    defines, and numId 0 (no list)."""
    d = docx.Document()
    levels = "".join(
        '<w:lvl w:ilvl="%d"><w:start w:val="1"/><w:numFmt w:val="%s"/><w:lvlText w:val="%s"/>'
        '<w:lvlJc w:val="left"/><w:pPr><w:ind w:left="%d" w:hanging="%d"/></w:pPr></w:lvl>'
        % (i, fmt, text, left, hanging)
        for i, (fmt, text, left, hanging) in enumerate(LEVELS))
    numbering = d.part.numbering_part.element
    abstract = parse_xml('<w:abstractNum %s w:abstractNumId="90">%s</w:abstractNum>' % (nsdecls("w"), levels))
    first_num = numbering.find(qn("w:num"))
    if first_num is not None:
        first_num.addprevious(abstract)
    else:
        numbering.append(abstract)
    numbering.append(parse_xml('<w:num %s w:numId="90"><w:abstractNumId w:val="90"/></w:num>' % nsdecls("w")))
    for i in range(len(LEVELS)):
        numbered(d, "düzey %d" % (i + 1), 90, i)
    numbered(d, "tanımsız liste", 777)
    numbered(d, "liste değil", 0, 1)
    d.save(path)


def borders(table, value):
    tbl_pr = table._tbl.tblPr
    sides = "".join('<w:%s w:val="%s" w:sz="4" w:space="0" w:color="000000"/>' % (side, value)
                    for side in ("top", "left", "bottom", "right", "insideH", "insideV"))
    tbl_pr.append(parse_xml("<w:tblBorders %s>%s</w:tblBorders>" % (nsdecls("w"), sides)))


def fill(table, prefix):
    for r, row in enumerate(table.rows):
        for c, cell in enumerate(row.cells):
            cell.text = "%s%d%d" % (prefix, r + 1, c + 1)


def tables_package(path):
    """Borders from the "Table Grid" style, from w:tblBorders, none; widths;
    merged cells in both directions; a nested table."""
    d = docx.Document()
    d.add_paragraph("Tablolar")
    grid = d.add_table(rows=2, cols=3)
    grid.style = d.styles["Table Grid"]
    fill(grid, "a")
    d.add_paragraph("ara 1")
    merged = d.add_table(rows=2, cols=2)
    fill(merged, "b")
    merged.cell(0, 0).merge(merged.cell(0, 1)).text = "yatay"
    d.add_paragraph("ara 2")
    outer = d.add_table(rows=3, cols=2)
    borders(outer, "single")
    fill(outer, "c")
    outer.cell(0, 0).merge(outer.cell(1, 0)).text = "dikey"
    inner = outer.cell(2, 1).add_table(rows=1, cols=2)
    fill(inner, "i")
    d.add_paragraph("ara 3")
    plain = d.add_table(rows=1, cols=2)
    plain.style = d.styles["Table Grid"]
    borders(plain, "none")
    fill(plain, "d")
    d.add_paragraph("son")
    d.save(path)


def page_package(path):
    """Letter landscape with margins and header and footer distances."""
    d = docx.Document()
    section = d.sections[0]
    section.orientation = WD_ORIENT.LANDSCAPE
    section.page_width = Twips(15840)
    section.page_height = Twips(12240)
    section.left_margin = Twips(1417)
    section.right_margin = Twips(1134)
    section.top_margin = Twips(850)
    section.bottom_margin = Twips(1000)
    section.header_distance = Twips(567)
    section.footer_distance = Twips(500)
    d.add_paragraph("Yatay sayfa.")
    d.save(path)


def simple_field(paragraph, instruction, shown):
    field = OxmlElement("w:fldSimple")
    field.set(qn("w:instr"), instruction)
    run = OxmlElement("w:r")
    t = OxmlElement("w:t")
    t.text = shown
    run.append(t)
    field.append(run)
    paragraph._p.append(field)


def footer_package(path):
    """A footer "Sayfa PAGE / NUMPAGES" of simple fields whose first run is
    bold 9 pt, and a header whose text stays out of the document."""
    d = docx.Document()
    section = d.sections[0]
    section.header.paragraphs[0].text = "ÜST BİLGİ"
    footer = section.footer.paragraphs[0]
    first = footer.add_run("Sayfa ")
    first.bold = True
    first.font.size = Pt(9)
    simple_field(footer, " PAGE ", "1")
    footer.add_run(" / ")
    simple_field(footer, " NUMPAGES ", "1")
    d.add_paragraph("Altbilgili belge.")
    d.save(path)


def main():
    out = sys.argv[1]
    runs_package(out + "/pd_runs.docx")
    styles_package(out + "/pd_styles.docx")
    cycle_package(out + "/pd_cycle.docx")
    lists_package(out + "/pd_lists.docx")
    tables_package(out + "/pd_tables.docx")
    page_package(out + "/pd_page.docx")
    footer_package(out + "/pd_footer.docx")


if __name__ == "__main__":
    main()
