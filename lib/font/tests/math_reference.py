"""Prints fontTools' reading of a face's vertical math constructions, for the
MATH reader test to compare with.

Usage: math_reference.py FONT

One record a line, glyphs by id, lengths in font units:
  overlap MIN                      MinConnectorOverlap
  glyph ID                         a glyph of the vertical coverage
  variant ID GLYPH ADVANCE         its variants in table order
  part ID GLYPH START END FULL FLAGS
                                   its assembly's parts, bottom first
"""
import sys

from fontTools.ttLib import TTFont


def main():
    font = TTFont(sys.argv[1])
    variants = font["MATH"].table.MathVariants
    print("overlap %d" % variants.MinConnectorOverlap)
    for name, construction in zip(variants.VertGlyphCoverage.glyphs, variants.VertGlyphConstruction):
        gid = font.getGlyphID(name)
        print("glyph %d" % gid)
        for record in construction.MathGlyphVariantRecord:
            print("variant %d %d %d" % (gid, font.getGlyphID(record.VariantGlyph), record.AdvanceMeasurement))
        if construction.GlyphAssembly:
            for part in construction.GlyphAssembly.PartRecords:
                print("part %d %d %d %d %d %d" % (gid, font.getGlyphID(part.glyph), part.StartConnectorLength,
                                                  part.EndConnectorLength, part.FullAdvance, part.PartFlags))


if __name__ == "__main__":
    main()
