/*
 * Turns a font face and the glyphs a document uses into five PDF objects, numbered n to n + 4: the
 * composite font, its descendant, the descriptor, the font program and the map back to Unicode.
 * The program is made first, because its name goes into the first three objects. FontNames is
 * state shared between calls: a subset's name is chosen so as not to be in it and is then added,
 * so fonts meant for one document should share one set.
 */
#include "udf_pdf/font_embed.h"

#include <algorithm>
#include <bitset>
#include <memory>
#include <optional>
#include <vector>

#include "base/number_text.h"
#include "font/collection.h"
#include "font/subset.h"
#include "font_program.h"
#include "udf_pdf/compress.h"

namespace udf_pdf::font_embed {

namespace {

constexpr std::uint32_t kFnvBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;
constexpr std::size_t kPairsPerBlock = 100;
constexpr std::uint16_t kMacStyleItalic = 0x0002;
// Descriptor flags: serif, and serif with italic.
constexpr std::int64_t kFlagsUpright = 2;
constexpr std::int64_t kFlagsItalic = 66;

constexpr std::string_view kCmapHeader =
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\n"
    "begincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n"
    "/CMapType 2 def\n"
    "1 begincodespacerange\n"
    "<0000> <FFFF>\n"
    "endcodespacerange\n";
constexpr std::string_view kCmapEnd =
    "endcmap\n"
    "CMapName currentdict /CMap defineresource pop\n"
    "end\n"
    "end\n";

// Writes the low 16 bits, highest digit first, so 0x41 gives 0041. Anything above 0xFFFF would
// lose its upper bits, which is why to_unicode_cmap splits such characters first.
void append_hex4(std::string& out, std::uint32_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

bool is_scalar_value(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Object n + k; numbers past the top of the range wrap to negative ones,
// which the writer refuses, rather than overflow.
Ref relative(std::int32_t n, std::int32_t k) { return Ref{static_cast<std::int32_t>(std::int64_t{n} + k)}; }

// The size test comes first because u32be has no value to dereference when the data is too short.
bool is_collection(base::ByteView data) { return data.size() >= 4 && *data.u32be(0) == font::make_tag("ttcf"); }

// The font program and the name it goes by.
struct Program {
  std::optional<std::vector<std::uint8_t>> bytes;
  std::string name;
};

Program make_program(const font::Font& face, std::string_view base_family,
                     std::span<const std::uint16_t> used_glyphs, FontNames& names) {
  Program out;
  out.bytes = font::subset_glyf(face, used_glyphs, /*strip_hints=*/true);
  if (out.bytes) {
    detail::prepare_subset(*out.bytes, used_glyphs);
    std::uint32_t hash = subset_hash(base_family, used_glyphs);
    // The same family and glyphs give the same hash, so embedding them twice clashes. Adding one
    // changes the first letter of the tag, and the search goes on until the name is free.
    for (;;) {
      out.name = subset_tag(hash);
      out.name += '+';
      out.name += base_family;
      if (!names.contains(out.name)) break;
      ++hash;
    }
  } else {
    // The whole face, as one face.
    const base::ByteView data = face.data();
    if (is_collection(data)) {
      out.bytes = font::extract_face(data, face.face_index());
    } else {
      out.bytes.emplace(data.bytes().begin(), data.bytes().end());
    }
    out.name = std::string(base_family);
  }
  names.add(out.name);
  return out;
}

}  // namespace

// FNV-1a over the bytes of the family, then over whole 16-bit glyph ids. The order of the glyphs
// counts, so callers should list a set the same way each time to get the same tag.
std::uint32_t subset_hash(std::string_view family, std::span<const std::uint16_t> glyphs) {
  std::uint32_t h = kFnvBasis;
  for (const char c : family) h = (h ^ static_cast<std::uint8_t>(c)) * kFnvPrime;
  for (const std::uint16_t g : glyphs) h = (h ^ g) * kFnvPrime;
  return h;
}

// Each letter takes the hash shifted five bits further, modulo 26: 33 gives H from 33 % 26 = 7, B
// from 33 >> 5 = 1, then A four times.
std::string subset_tag(std::uint32_t hash) {
  std::string tag(6, 'A');
  for (int i = 0; i < 6; ++i) tag[static_cast<std::size_t>(i)] = static_cast<char>('A' + (hash >> (5 * i)) % 26);
  return tag;
}

// The first valid pair for a glyph wins and later ones are dropped, so a code is mapped only once.
// Filtering comes before writing because each block starts with its entry count.
std::string to_unicode_cmap(std::span<const ToUnicodePair> pairs) {
  std::vector<ToUnicodePair> kept;
  kept.reserve(pairs.size());
  auto seen = std::make_unique<std::bitset<65536>>();
  for (const ToUnicodePair& pair : pairs) {
    if (!is_scalar_value(pair.character) || seen->test(pair.glyph)) continue;
    seen->set(pair.glyph);
    kept.push_back(pair);
  }

  std::string out(kCmapHeader);
  out.reserve(out.size() + kCmapEnd.size() + kept.size() * 22 + kept.size() / kPairsPerBlock * 30 + 30);
  for (std::size_t first = 0; first < kept.size(); first += kPairsPerBlock) {
    const std::size_t count = std::min(kPairsPerBlock, kept.size() - first);
    base::append_decimal(out, count);
    out += " beginbfchar\n";
    for (std::size_t i = first; i < first + count; ++i) {
      out += '<';
      append_hex4(out, kept[i].glyph);
      out += "> <";
      const char32_t c = kept[i].character;
      if (c > 0xFFFF) {
        // Beyond the 16-bit range the target is a UTF-16 surrogate pair: U+1F600 leaves 0xF600,
        // which gives D83D and DE00.
        const std::uint32_t v = c - 0x10000;
        append_hex4(out, 0xD800 + (v >> 10));
        append_hex4(out, 0xDC00 + (v & 0x3FF));
      } else {
        append_hex4(out, c);
      }
      out += ">\n";
    }
    out += "endbfchar\n";
  }
  out += kCmapEnd;
  return out;
}

std::int32_t embed_font(Writer& pdf, std::int32_t n, const font::Font& face, std::string_view base_family,
                        std::span<const std::uint16_t> used_glyphs, std::span<const ToUnicodePair> to_unicode,
                        FontNames& names) {
  const Program program = make_program(face, base_family, used_glyphs, names);
  // Widths in PDF are in thousandths of an em: at 2048 units, an advance of 1024 becomes 500. A
  // face that reports 0 units is scaled as if it had 1, which avoids a division by zero.
  const float em = 1000.0f / static_cast<float>(face.units_per_em() == 0 ? 1 : face.units_per_em());
  const bool italic = (face.mac_style() & kMacStyleItalic) != 0;

  {
    Dict type0 = pdf.object(Ref{n});
    type0.name("Type", "Font").name("Subtype", "Type0").name("BaseFont", program.name).name("Encoding", "Identity-H");
    type0.array("DescendantFonts").ref(relative(n, 1));
    type0.ref("ToUnicode", relative(n, 4));
  }
  {
    Dict cid = pdf.object(relative(n, 1));
    cid.name("Type", "Font").name("Subtype", "CIDFontType2").name("BaseFont", program.name);
    cid.dict("CIDSystemInfo").string("Registry", "Adobe").string("Ordering", "Identity").integer("Supplement", 0);
    // Both identity maps make a text code the glyph id itself, which works because the subset
    // keeps the ids. With DW 0, a glyph missing from used_glyphs would take no width.
    cid.ref("FontDescriptor", relative(n, 2)).name("CIDToGIDMap", "Identity").integer("DW", 0);
    Array widths = cid.array("W");
    for (const std::uint16_t glyph : used_glyphs) {
      const auto advance = face.advance(glyph);
      widths.integer(glyph);
      widths.array().number(advance ? static_cast<float>(*advance) * em : 0.0f);
    }
  }
  {
    Dict descriptor = pdf.object(relative(n, 2));
    descriptor.name("Type", "FontDescriptor")
        .name("FontName", program.name)
        .integer("Flags", italic ? kFlagsItalic : kFlagsUpright);
    descriptor.array("FontBBox").integer(-200).integer(-200).integer(1100).integer(1000);
    descriptor.integer("ItalicAngle", italic ? -12 : 0)
        .number("Ascent", static_cast<float>(face.ascender()) * em)
        .number("Descent", static_cast<float>(face.descender()) * em)
        .integer("CapHeight", 700)
        .integer("StemV", 80);
    if (program.bytes) descriptor.ref("FontFile2", relative(n, 3));
  }
  {
    // Object n + 3 is written even without a program, as an empty stream, so the numbering stays
    // the same.
    const std::vector<std::uint8_t> compressed =
        program.bytes ? export_::zlib_compress(*program.bytes) : std::vector<std::uint8_t>{};
    Dict stream = pdf.stream(relative(n, 3), compressed);
    if (program.bytes) {
      stream.name("Filter", "FlateDecode").integer("Length1", static_cast<std::int64_t>(program.bytes->size()));
    }
  }
  {
    const std::string cmap = to_unicode_cmap(to_unicode);
    const std::vector<std::uint8_t> compressed = export_::zlib_compress(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(cmap.data()), cmap.size()));
    pdf.stream(relative(n, 4), compressed).name("Filter", "FlateDecode");
  }
  return n;
}

}  // namespace udf_pdf::font_embed
