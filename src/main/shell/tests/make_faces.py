"""Builds the font folders of the font catalogue tests with fontTools.

Usage: make_faces.py OUTDIR

OUTDIR/one and OUTDIR/two are two font folders. Each face is a few boxes
under the family and style given below; which characters it maps decides
whether it writes Turkish.
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection

TURKISH = [0x41, 0x61, 0x11F, 0x11E, 0x15F, 0x15E, 0x131, 0x130, 0xE7, 0xF6, 0xFC]
NO_G_BREVE = [c for c in TURKISH if c != 0x11F]


def build(family, style, chars, bold=False, italic=False, cff=False):
    names = [".notdef"] + ["g%04X" % c for c in chars]
    fb = FontBuilder(1000, isTTF=not cff)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({c: "g%04X" % c for c in chars})
    if cff:
        strings = {}
        for name in names:
            pen = T2CharStringPen(500, None)
            pen.moveTo((50, 0))
            pen.lineTo((50, 700))
            pen.lineTo((450, 700))
            pen.closePath()
            strings[name] = pen.getCharString()
        fb.setupCFF(family.replace(" ", ""), {"FullName": family}, strings, {})
    else:
        glyphs = {}
        for name in names:
            pen = TTGlyphPen(None)
            pen.moveTo((50, 0))
            pen.lineTo((50, 700))
            pen.lineTo((450, 700))
            pen.lineTo((450, 0))
            pen.closePath()
            glyphs[name] = pen.glyph()
        fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (500, 50) for name in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": style})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.font["head"].macStyle = (1 if bold else 0) | (2 if italic else 0)
    return fb.font


def save(font, path):
    font.save(path)


def main(out):
    one = os.path.join(out, "one")
    two = os.path.join(out, "two")
    os.makedirs(one, exist_ok=True)
    os.makedirs(two, exist_ok=True)
    save(build("Alfa", "Regular", TURKISH), os.path.join(one, "alfa.ttf"))
    save(build("Beta", "Regular", NO_G_BREVE), os.path.join(one, "beta.ttf"))
    save(build("Gamma", "Regular", TURKISH, cff=True), os.path.join(one, "gamma.otf"))
    collection = TTCollection()
    collection.fonts = [
        build("Delta", "Regular", TURKISH),
        build("Delta", "Bold", TURKISH, bold=True),
        build("Delta", "Italic", NO_G_BREVE, italic=True),
    ]
    collection.save(os.path.join(one, "delta.ttc"))
    # A weight of its own sorts before the plain face of the same style bits.
    save(build("Epsilon", "ExtraLight", TURKISH), os.path.join(one, "epsilon-a-extralight.ttf"))
    save(build("Epsilon", "Book", TURKISH), os.path.join(one, "epsilon-b-book.ttf"))
    save(build("Zeta", "Regular", TURKISH), os.path.join(one, "ZETA.TTF"))
    save(build("Eta", "Regular", TURKISH), os.path.join(one, "eta.ttf.bak"))
    save(build("MS Gothic", "Regular", TURKISH), os.path.join(one, "msgothic.ttf"))
    save(build("Cambria Math", "Regular", TURKISH), os.path.join(one, "math.ttf"))
    save(build("Liberation Serif", "Regular", TURKISH), os.path.join(one, "serif.ttf"))
    save(build("Liberation Serif", "Bold", TURKISH, bold=True), os.path.join(one, "serif-bold.ttf"))
    save(build("Liberation Sans", "Regular", TURKISH), os.path.join(one, "sans.ttf"))
    # The same family and style again, in the second folder: not admitted.
    save(build("Alfa", "Regular", TURKISH), os.path.join(two, "alfa-again.ttf"))
    # Arial itself, bold only: its regular comes from the stand-in.
    save(build("Arial", "Bold", TURKISH, bold=True), os.path.join(two, "arialbd.ttf"))


if __name__ == "__main__":
    main(sys.argv[1])
