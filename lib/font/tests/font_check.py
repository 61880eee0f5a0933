"""Checks font files written by the font library against fontTools' reading.

Usage:
  font_check.py same-face SOURCE INDEX EXTRACTED
      EXTRACTED holds the same glyphs as face INDEX of SOURCE: glyph order,
      outlines, advances and character map.
  font_check.py subset SOURCE SUBSET STRIP GLYPH...
      SUBSET keeps glyph ids, gives exactly the closure of the GLYPH ids
      (with glyph 0 and composite components, computed here) an outline equal
      to the source's, leaves every other glyph empty, uses long loca, and,
      when STRIP is 1, has no hint tables and no glyph instructions.
Prints what differs and exits with 1 when anything does.
"""
import sys

import logging

from fontTools.ttLib import TTFont

# Glyph padding beyond what fontTools itself writes is reported as a warning;
# it is allowed, and only noise here.
logging.getLogger("fontTools").setLevel(logging.ERROR)

HINT_TABLES = ("cvt ", "fpgm", "prep")


def outline(font, name):
    """A simple glyph's points, or a composite's components by glyph id with
    their placement (not expanded: fan-out fixtures would take too long)."""
    glyf = font["glyf"]
    glyph = glyf[name]
    if glyph.numberOfContours == 0:
        return None
    if glyph.isComposite():
        return [(font.getGlyphID(c.glyphName), c.x, c.y, getattr(c, "transform", None))
                for c in glyph.components]
    coords, ends, flags = glyph.getCoordinates(glyf)
    return (list(coords), list(ends), [f & 1 for f in flags])


def best_cmap(font):
    if "cmap" not in font:
        return {}
    table = font["cmap"].getBestCmap() or {}
    return {code: font.getGlyphID(name) for code, name in table.items()}


def same_face(source, index, extracted):
    a = TTFont(source, fontNumber=int(index), lazy=False)
    b = TTFont(extracted, lazy=False)
    problems = []
    if a.getGlyphOrder() != b.getGlyphOrder():
        problems.append("glyph order differs")
    else:
        for name in a.getGlyphOrder():
            if outline(a, name) != outline(b, name):
                problems.append("outline of %s differs" % name)
            if a["hmtx"][name] != b["hmtx"][name]:
                problems.append("metrics of %s differ" % name)
    if best_cmap(a) != best_cmap(b):
        problems.append("character map differs")
    if sorted(a.keys()) != sorted(b.keys()):
        problems.append("tables differ: %s / %s" % (sorted(a.keys()), sorted(b.keys())))
    return problems


def closure(font, ids):
    order = font.getGlyphOrder()
    glyf = font["glyf"]
    kept = set()
    stack = [g for g in ids if g < len(order)] + [0]
    while stack:
        gid = stack.pop()
        if gid in kept:
            continue
        kept.add(gid)
        glyph = glyf[order[gid]]
        if glyph.isComposite():
            stack.extend(font.getGlyphID(c.glyphName) for c in glyph.components)
    return kept


def subset(source, subset_path, strip, ids):
    a = TTFont(source, lazy=False)
    b = TTFont(subset_path, lazy=False)
    strip = strip == "1"
    problems = []
    want = closure(a, [int(i) for i in ids])
    if b["maxp"].numGlyphs != a["maxp"].numGlyphs:
        problems.append("glyph count changed")
    if b["head"].indexToLocFormat != 1:
        problems.append("loca is not long")
    if len(b["loca"]) != a["maxp"].numGlyphs + 1:
        problems.append("loca has %d entries" % len(b["loca"]))
    for tag in HINT_TABLES:
        if strip and tag in b:
            problems.append("%s kept although hints are stripped" % tag)
        if not strip and (tag in a) != (tag in b):
            problems.append("%s not copied" % tag)
    order_a = a.getGlyphOrder()
    glyf_b = b["glyf"]
    for gid, name in enumerate(order_a):
        # The subset has no post table: fontTools names its glyphs by id.
        name_b = b.getGlyphName(gid)
        data = glyf_b[name_b]
        if gid in want:
            if outline(a, name) is not None:
                # Components are named by id in the subset; compare resolved points.
                if outline_by_id(a, gid) != outline_by_id(b, gid):
                    problems.append("outline of glyph %d differs" % gid)
            if strip and hasattr(data, "program") and len(data.program.getBytecode()) > 0:
                problems.append("glyph %d keeps instructions" % gid)
        elif data.numberOfContours != 0:
            problems.append("glyph %d should be empty" % gid)
        if a["hmtx"][name] != b["hmtx"][name_b]:
            problems.append("advance of glyph %d differs" % gid)
    return problems


def outline_by_id(font, gid):
    return outline(font, font.getGlyphOrder()[gid])


def main():
    command = sys.argv[1]
    if command == "same-face":
        problems = same_face(*sys.argv[2:5])
    elif command == "subset":
        problems = subset(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    else:
        raise SystemExit("unknown command " + command)
    for p in problems[:40]:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
