"""Writes fontTools' reading of real font files, for the font tests to compare.

Usage: reference.py OUTDIR FONT...

For each FONT, OUTDIR/<file name>.ref holds, one record a line:
  cmap FORMAT            the format of the Unicode subtable compared
  map CODE GLYPH         every character of that subtable (decimal)
  glyph ID ADVANCE BOX CONTOURS POINTS
                         BOX is "-" for a glyph without data, else
                         "xMin,yMin,xMax,yMax"; CONTOURS are the end point
                         indices joined by ","; POINTS are "x,y,on" joined by
                         " " (composites resolved by fontTools)
Files are written atomically, so concurrent test processes may share OUTDIR.
"""
import os
import sys
from multiprocessing import Pool

from fontTools.ttLib import TTFont


def number(value):
    return repr(int(value)) if float(value).is_integer() else repr(float(value))


def unicode_subtable(font):
    # The subtables a face is read through: full repertoire first, else BMP.
    tables = font["cmap"].tables
    for wanted in ((3, 10, 12), (3, 1, 4)):
        for t in tables:
            if (t.platformID, t.platEncID, t.format) == wanted:
                return t
    raise SystemExit("no Windows Unicode subtable")


def dump(args):
    outdir, path = args
    font = TTFont(path, lazy=False)
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    order = font.getGlyphOrder()
    lines = []
    table = unicode_subtable(font)
    lines.append("cmap %d" % table.format)
    for code, name in sorted(table.cmap.items()):
        lines.append("map %d %d" % (code, font.getGlyphID(name)))
    for gid, name in enumerate(order):
        glyph = glyf[name]
        advance = hmtx[name][0]
        if not hasattr(glyph, "xMin"):
            lines.append("glyph %d %d - - " % (gid, advance))
            continue
        box = "%d,%d,%d,%d" % (glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax)
        coords, ends, flags = glyph.getCoordinates(glyf)
        contours = ",".join(str(e) for e in ends) or "-"
        points = " ".join("%s,%s,%d" % (number(x), number(y), f & 1) for (x, y), f in zip(coords, flags))
        lines.append("glyph %d %d %s %s %s" % (gid, advance, box, contours, points))
    target = os.path.join(outdir, os.path.basename(path) + ".ref")
    tmp = "%s.%d.tmp" % (target, os.getpid())
    with open(tmp, "w") as out:
        out.write("\n".join(lines) + "\n")
    os.replace(tmp, target)


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    with Pool(min(len(sys.argv) - 2, os.cpu_count() or 1)) as pool:
        pool.map(dump, [(outdir, p) for p in sys.argv[2:]])


if __name__ == "__main__":
    main()
