"""Builds the small fixture fonts of the font tests with fontTools.

Usage: make_fixtures.py OUTDIR

Each font shows one case that the Debian faces do not: character maps of one
kind only, a face without a character map, composites that name themselves or
fan out, and a collection of two faces. Files are written atomically, so
concurrent test processes may share OUTDIR.

The seed faces of the font fuzzer (tests/data/fuzz/fuzz_font) are copies of
these files.
"""
import array
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, newTable
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

UPEM = 1000


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return bounded(pen.glyph())


def bounded(glyph):
    # Simple glyphs carry their bounds, so that fonts whose composites cannot
    # be measured (they name themselves) can be written without measuring.
    glyph.recalcBounds(None)
    return glyph


def two_boxes():
    pen = TTGlyphPen(None)
    for (x0, y0, x1, y1) in ((100, 0, 300, 700), (400, 0, 600, 700)):
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    return bounded(pen.glyph())


def composite(*parts):
    """parts: (name, dx, dy) or (name, dx, dy, transform 2x2)."""
    glyph = Glyph()
    glyph.numberOfContours = -1
    glyph.xMin = glyph.yMin = glyph.xMax = glyph.yMax = 0
    glyph.components = []
    for part in parts:
        name, dx, dy = part[:3]
        c = GlyphComponent()
        c.glyphName = name
        c.x, c.y = dx, dy
        c.flags = 0
        if len(part) > 3:
            c.transform = part[3]
        glyph.components.append(c)
    return glyph


def program(length):
    # SVTCA[y] and SVTCA[x] alternate: harmless instructions of one byte each.
    p = ttProgram.Program()
    p.fromBytecode(bytes(i % 2 for i in range(length)))
    return p


def subtable(fmt, platform, encoding, mapping):
    table = CmapSubtable.newSubtable(fmt)
    table.platformID = platform
    table.platEncID = encoding
    table.language = 0
    table.cmap = dict(mapping)
    return table


def build(name, glyphs, advances, cmap_tables=None, bboxes=True):
    """glyphs: ordered {name: Glyph}; cmap_tables: list of subtables, or None for no cmap."""
    order = list(glyphs)
    fb = FontBuilder(UPEM, isTTF=True)
    fb.font.recalcBBoxes = bboxes
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({})
    fb.setupGlyf(glyphs, calcGlyphBounds=bboxes)
    fb.setupHorizontalMetrics({g: (advances[g], 0) for g in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": name, "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    if cmap_tables is None:
        del fb.font["cmap"]
    else:
        fb.font["cmap"].tables = cmap_tables
    return fb.font


def base_glyphs():
    return {
        ".notdef": box(50, 0, 450, 700),
        "space": Glyph(),
        "A": two_boxes(),
        "B": box(0, 0, 500, 500),
        "Asmall": composite(("A", 20, -10)),
    }


BASE_ADVANCES = {".notdef": 500, "space": 250, "A": 700, "B": 600, "Asmall": 600}


def fonts():
    out = {}

    # Unicode BMP maps of both platforms; the last glyphs share one advance, so
    # the long metrics stop before them.
    bmp = {0x20: "space", 0x41: "A", 0x42: "B", 0xC4: "Asmall"}
    out["basic.ttf"] = build("Basic", base_glyphs(), BASE_ADVANCES,
                             [subtable(4, 0, 3, bmp), subtable(4, 3, 1, bmp)])

    # Only a full-repertoire map: astral characters are mapped.
    out["cmap12.ttf"] = build("Cmap12", base_glyphs(), BASE_ADVANCES,
                              [subtable(12, 3, 10, {0x41: "A", 0x1F600: "B"})])

    # A BMP map and a full-repertoire map: the latter is chosen.
    out["both.ttf"] = build("Both", base_glyphs(), BASE_ADVANCES,
                            [subtable(4, 3, 1, {0x41: "A"}),
                             subtable(12, 3, 10, {0x41: "A", 0x1F600: "B"})])

    # A symbol font maps its glyphs in the private use area.
    out["symbol.ttf"] = build("Symbol", base_glyphs(), BASE_ADVANCES,
                              [subtable(4, 3, 0, {0xF041: "A", 0xF042: "B"})])

    out["no_cmap.ttf"] = build("NoCmap", base_glyphs(), BASE_ADVANCES, None)

    # A composite whose component is itself.
    loop = base_glyphs()
    loop["loop"] = composite(("loop", 10, 0))
    out["self_composite.ttf"] = build("Loop", loop, dict(BASE_ADVANCES, loop=500),
                                      [subtable(4, 3, 1, {0x41: "A"})], bboxes=False)

    # Eight levels of composites with eight components each: far more
    # components than any real glyph expands.
    fan = base_glyphs()
    fan_adv = dict(BASE_ADVANCES)
    below = "B"
    for level in range(8, 0, -1):
        name = "fan%d" % level
        fan[name] = composite(*[(below, 10 * i, 0) for i in range(8)])
        fan_adv[name] = 500
        below = name
    out["fanout.ttf"] = build("Fan", fan, fan_adv, [subtable(4, 3, 1, {0x41: "A"})], bboxes=False)

    # Hinting everywhere: font programs, a simple glyph with 20 bytes of
    # instructions, composites with instructions, nested composites whose
    # records use word arguments, a scale and a 2x2 matrix; short loca.
    hinted = base_glyphs()
    hinted["A"].program = program(20)
    hinted["inner"] = composite(("A", 0, 0), ("B", 300, 0, [[0.5, 0], [0, 0.5]]))
    hinted["inner"].program = program(4)
    hinted["outer"] = composite(("inner", 1000, -400), ("space", 0, 0, [[1, 0.25], [0, 1]]))
    hinted["outer"].program = program(6)
    hinted["lone"] = box(10, 10, 90, 90)
    hinted_adv = dict(BASE_ADVANCES, inner=900, outer=1100, lone=100)
    font = build("Hinted", hinted, hinted_adv,
                 [subtable(4, 3, 1, {0x41: "A", 0x42: "B", 0x43: "inner", 0x44: "outer", 0x45: "lone"})])
    font["fpgm"] = newTable("fpgm")
    font["fpgm"].program = program(8)
    font["prep"] = newTable("prep")
    font["prep"].program = program(10)
    font["cvt "] = newTable("cvt ")
    font["cvt "].values = array.array("h", [0, 100, 200])
    out["hinted.ttf"] = font

    # A face that calls itself by a Windows family name, for the font set.
    out["georgia.ttf"] = build("Georgia", base_glyphs(), BASE_ADVANCES, [subtable(4, 3, 1, bmp)])
    return out


def write(path, save):
    tmp = "%s.%d.tmp" % (path, os.getpid())
    save(tmp)
    os.replace(tmp, path)


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    built = fonts()
    for name, font in built.items():
        write(os.path.join(outdir, name), font.save)

    # Fonts are built afresh for the collection, so that its faces share nothing
    # with the single files written above.
    again = fonts()
    collection = TTCollection()
    collection.fonts = [again["basic.ttf"], again["cmap12.ttf"]]
    write(os.path.join(outdir, "collection.ttc"), collection.save)

    # Three faces with different glyphs; the tables they have in common are
    # stored once and shared.
    third = fonts()
    trio = TTCollection()
    trio.fonts = [third["basic.ttf"], third["hinted.ttf"], third["fanout.ttf"]]
    write(os.path.join(outdir, "trio.ttc"), trio.save)


if __name__ == "__main__":
    main()
