"""Checks a font program taken out of a PDF against the face it came from.

    font_check.py subset SOURCE INDEX PROGRAM GLYPHS   (GLYPHS: ids joined by ",")
    font_check.py whole SOURCE INDEX PROGRAM

`subset`: the program is one TrueType face without hinting tables, with as
many glyphs as the source, and every listed glyph keeps its id and outline.
`whole`: the program is the source face (a collection member cut out as a
file of its own) with all its tables and glyphs.
Prints what differs and exits with 1, or exits with 0.
"""
import sys

from fontTools.ttLib import TTFont


def outline(font, gid):
    glyf = font["glyf"]
    name = font.getGlyphOrder()[gid]
    try:
        coords, ends, flags = glyf[name].getCoordinates(glyf)
    except Exception as error:  # a damaged glyph reads as its error
        return str(error)
    return list(coords), list(ends), [f & 1 for f in flags]


def load_program(path, problems):
    with open(path, "rb") as f:
        head = f.read(4)
    if head == b"ttcf":
        problems.append("the program is a collection, not one face")
        return None
    return TTFont(path)


def main():
    mode, source_path, index, program_path = sys.argv[1:5]
    source = TTFont(source_path, fontNumber=int(index))
    problems = []
    program = load_program(program_path, problems)
    if program is None:
        print("\n".join(problems))
        return 1
    if program["maxp"].numGlyphs != source["maxp"].numGlyphs:
        problems.append("glyph count %d, source %d" % (program["maxp"].numGlyphs, source["maxp"].numGlyphs))
    if mode == "subset":
        for tag in ("cvt ", "fpgm", "prep"):
            if tag in program:
                problems.append("hinting table %r kept" % tag)
        glyphs = [int(g) for g in sys.argv[5].split(",") if g]
    else:
        missing = sorted(set(source.keys()) - set(program.keys()) - {"GlyphOrder"})
        if missing:
            problems.append("tables missing: %s" % missing)
        glyphs = range(source["maxp"].numGlyphs)
    program_order = program.getGlyphOrder()
    source_order = source.getGlyphOrder()
    for gid in glyphs:
        if outline(program, gid) != outline(source, gid):
            problems.append("glyph %d differs" % gid)
        if program["hmtx"][program_order[gid]] != source["hmtx"][source_order[gid]]:
            problems.append("metrics of glyph %d differ" % gid)
    print("\n".join(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
