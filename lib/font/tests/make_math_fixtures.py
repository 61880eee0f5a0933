"""Builds a small face with an OpenType MATH table for the MATH reader and
typesetting tests, with fontTools' fontBuilder and otTables.

Usage: make_math_fixtures.py OUTDIR

math.ttf (1000 units per em) has, besides .notdef, x, the radical and the
spacing circumflex U+02C6 (but no combining accents):
  "(": variants of 900 and 1300 units, and an assembly bottom / extender / top
  "{": no variants taller than itself, an assembly of five parts with two
       extenders (bottom, extender, middle, extender, top)
  "|": variants only (700 and 1100 units), no assembly
  "[": its one larger variant is a glyph without an outline
Their glyphs follow each other, so the vertical coverage is written as one
range (format 2). The tests patch the bytes to damage it; the layout of the
table (offsets, counts) is read back from the bytes, not assumed.
The file is written atomically, so concurrent test processes may share OUTDIR.
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import otTables as ot
from fontTools.ttLib.tables._g_l_y_f import Glyph
from fontTools.ttLib.tables.otData import otData

UPEM = 1000


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


# name: (advance, box or None for a glyph without outline)
GLYPHS = [
    (".notdef", 500, (50, 0, 450, 700)),
    ("x", 500, (20, 0, 480, 450)),
    ("radical", 600, (0, -50, 600, 800)),
    ("paren", 300, (50, -100, 250, 700)),
    ("brace", 400, (50, -100, 350, 700)),
    ("bar", 200, (80, -100, 120, 600)),
    ("bracket", 300, (60, -100, 240, 700)),
    ("paren.v1", 320, (50, -200, 270, 700)),
    ("paren.v2", 340, (50, -400, 290, 900)),
    ("paren.bot", 350, (50, -100, 300, 400)),
    ("paren.ext", 350, (50, 0, 300, 400)),
    ("paren.top", 350, (50, 0, 300, 500)),
    ("brace.bot", 450, (50, 0, 400, 300)),
    ("brace.ext", 450, (50, 0, 400, 200)),
    ("brace.mid", 450, (50, 0, 400, 400)),
    ("brace.top", 450, (50, 0, 400, 300)),
    ("bar.v1", 200, (80, -200, 120, 900)),
    ("bracket.v1", 320, None),
    ("circumflex", 300, (40, 520, 260, 680)),
]
CMAP = {
    ord("x"): "x",
    0x221A: "radical",
    ord("("): "paren",
    ord("{"): "brace",
    ord("|"): "bar",
    ord("["): "bracket",
    0x02C6: "circumflex",
}

# Vertical constructions: glyph -> (variants [(glyph, advance)], parts
# [(glyph, start, end, full, extender)])
CONSTRUCTIONS = {
    "paren": (
        [("paren", 800), ("paren.v1", 900), ("paren.v2", 1300)],
        [("paren.bot", 0, 150, 500, False), ("paren.ext", 150, 150, 400, True), ("paren.top", 150, 0, 500, False)],
    ),
    "brace": (
        [("brace", 800)],
        [
            ("brace.bot", 0, 100, 300, False),
            ("brace.ext", 100, 100, 200, True),
            ("brace.mid", 100, 100, 400, False),
            ("brace.ext", 100, 100, 200, True),
            ("brace.top", 100, 0, 300, False),
        ],
    ),
    "bar": ([("bar", 700), ("bar.v1", 1100)], []),
    "bracket": ([("bracket", 800), ("bracket.v1", 1000)], []),
}

# MathConstants values by name; every other one is 0.
CONSTANTS = {
    "ScriptPercentScaleDown": 70,
    "ScriptScriptPercentScaleDown": 50,
    "AxisHeight": 250,
    "SubscriptShiftDown": 200,
    "SuperscriptShiftUp": 350,
    "SuperscriptBottomMin": 120,
    "SuperscriptBaselineDropMax": 250,
    "SubscriptBaselineDropMin": 150,
    "UpperLimitGapMin": 60,
    "UpperLimitBaselineRiseMin": 250,
    "LowerLimitGapMin": 60,
    "LowerLimitBaselineDropMin": 600,
    "FractionNumeratorShiftUp": 600,
    "FractionDenominatorShiftDown": 500,
    "FractionNumeratorGapMin": 60,
    "FractionRuleThickness": 60,
    "FractionDenominatorGapMin": 60,
    "OverbarRuleThickness": 60,
    "RadicalVerticalGap": 80,
    "RadicalRuleThickness": 60,
    "RadicalExtraAscender": 60,
    "RadicalDegreeBottomRaisePercent": 60,
}


def math_constants():
    constants = ot.MathConstants()
    fields = next(f for n, f in otData if n == "MathConstants")
    for kind, name, *_ in fields:
        value = CONSTANTS.get(name, 0)
        if kind == "MathValueRecord":
            record = ot.MathValueRecord()
            record.Value = value
            record.DeviceTable = None
            value = record
        setattr(constants, name, value)
    return constants


def coverage(glyphs):
    cov = ot.Coverage()
    cov.glyphs = glyphs
    return cov


def construction(variants, parts):
    c = ot.MathGlyphConstruction()
    c.VariantCount = len(variants)
    c.MathGlyphVariantRecord = []
    for glyph, advance in variants:
        record = ot.MathGlyphVariantRecord()
        record.VariantGlyph = glyph
        record.AdvanceMeasurement = advance
        c.MathGlyphVariantRecord.append(record)
    if parts:
        assembly = ot.GlyphAssembly()
        assembly.ItalicsCorrection = ot.MathValueRecord()
        assembly.ItalicsCorrection.Value = 0
        assembly.ItalicsCorrection.DeviceTable = None
        assembly.PartCount = len(parts)
        assembly.PartRecords = []
        for glyph, start, end, full, extender in parts:
            part = ot.GlyphPartRecord()
            part.glyph = glyph
            part.StartConnectorLength = start
            part.EndConnectorLength = end
            part.FullAdvance = full
            part.PartFlags = 1 if extender else 0
            assembly.PartRecords.append(part)
        c.GlyphAssembly = assembly
    else:
        c.GlyphAssembly = None
    return c


def math_table():
    variants = ot.MathVariants()
    variants.MinConnectorOverlap = 20
    vertical = list(CONSTRUCTIONS)
    variants.VertGlyphCoverage = coverage(vertical)
    variants.VertGlyphCount = len(vertical)
    variants.VertGlyphConstruction = [construction(*CONSTRUCTIONS[g]) for g in vertical]
    variants.HorizGlyphCoverage = None
    variants.HorizGlyphCount = 0
    variants.HorizGlyphConstruction = []

    table = ot.MATH()
    table.Version = 0x00010000
    table.MathConstants = math_constants()
    table.MathGlyphInfo = None
    table.MathVariants = variants
    math = newTable("MATH")
    math.table = table
    return math


def build(path):
    fb = FontBuilder(UPEM, isTTF=True)
    names = [name for name, _, _ in GLYPHS]
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap(CMAP)
    glyphs = {}
    for name, _, bounds in GLYPHS:
        if bounds is None:
            empty = Glyph()
            empty.numberOfContours = 0
            glyphs[name] = empty
        else:
            glyphs[name] = box(*bounds)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (advance, (bounds or (0,))[0]) for name, advance, bounds in GLYPHS})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Tavrin Math Test", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.font["MATH"] = math_table()
    tmp = "%s.%d.tmp" % (path, os.getpid())
    fb.save(tmp)
    os.replace(tmp, path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    build(os.path.join(out, "math.ttf"))


if __name__ == "__main__":
    main()
