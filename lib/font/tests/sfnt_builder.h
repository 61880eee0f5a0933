// Builds TrueType files byte by byte for tests that need exact control over a
// table: character-map segments, loca entries, glyph flag streams.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fonttest {

using Bytes = std::vector<std::uint8_t>;

inline void put8(Bytes& out, std::uint8_t v) { out.push_back(v); }
inline void put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
inline void put32(Bytes& out, std::uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}
inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
inline void set16(Bytes& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v >> 8);
  out[at + 1] = static_cast<std::uint8_t>(v);
}
inline void set32(Bytes& out, std::size_t at, std::uint32_t v) {
  set16(out, at, v >> 16);
  set16(out, at + 2, v & 0xFFFF);
}

using Table = std::pair<std::string, Bytes>;

// An sfnt file with the tables in the given order (a tag may repeat), each
// padded to 4 bytes.
inline Bytes sfnt(const std::vector<Table>& tables, std::uint32_t version = 0x00010000) {
  Bytes out;
  put32(out, version);
  put16(out, static_cast<std::uint32_t>(tables.size()));
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  std::size_t offset = 12 + 16 * tables.size();
  Bytes body;
  for (const auto& [tag, data] : tables) {
    for (char c : tag) out.push_back(static_cast<std::uint8_t>(c));
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(offset + body.size()));
    put32(out, static_cast<std::uint32_t>(data.size()));
    append(body, data);
    while (body.size() % 4) body.push_back(0);
  }
  append(out, body);
  return out;
}

inline Bytes head_table(bool long_loca, std::uint16_t units_per_em = 1000, std::uint16_t mac_style = 0) {
  Bytes t(54, 0);
  set32(t, 0, 0x00010000);
  set32(t, 12, 0x5F0F3CF5);
  set16(t, 18, units_per_em);
  set16(t, 44, mac_style);
  set16(t, 50, long_loca ? 1 : 0);
  return t;
}

inline Bytes maxp_table(std::uint16_t num_glyphs) {
  Bytes t;
  put32(t, 0x00005000);
  put16(t, num_glyphs);
  return t;
}

inline Bytes hhea_table(std::uint16_t num_h_metrics, std::int16_t ascender = 800, std::int16_t descender = -200,
                        std::int16_t line_gap = 90) {
  Bytes t(36, 0);
  set32(t, 0, 0x00010000);
  set16(t, 4, static_cast<std::uint16_t>(ascender));
  set16(t, 6, static_cast<std::uint16_t>(descender));
  set16(t, 8, static_cast<std::uint16_t>(line_gap));
  set16(t, 34, num_h_metrics);
  return t;
}

// Long metrics for the given advances (left side bearings 0).
inline Bytes hmtx_table(const std::vector<std::uint16_t>& advances) {
  Bytes t;
  for (std::uint16_t a : advances) {
    put16(t, a);
    put16(t, 0);
  }
  return t;
}

// glyf and long loca for glyphs given as their bytes (empty: no outline).
inline std::pair<Bytes, Bytes> glyf_loca(const std::vector<Bytes>& glyphs) {
  Bytes glyf;
  Bytes loca;
  for (const Bytes& g : glyphs) {
    put32(loca, static_cast<std::uint32_t>(glyf.size()));
    append(glyf, g);
  }
  put32(loca, static_cast<std::uint32_t>(glyf.size()));
  return {glyf, loca};
}

// A simple glyph: contour end points, then the raw flag and coordinate bytes.
inline Bytes simple_glyph(const std::vector<std::uint16_t>& ends, const Bytes& flags_and_coords,
                          const Bytes& instructions = {}) {
  Bytes g;
  put16(g, static_cast<std::uint32_t>(ends.size()));
  for (int i = 0; i < 4; ++i) put16(g, 0);
  for (std::uint16_t e : ends) put16(g, e);
  put16(g, static_cast<std::uint32_t>(instructions.size()));
  append(g, instructions);
  append(g, flags_and_coords);
  return g;
}

// Points with 16-bit coordinates, one flag byte each (on-curve as given).
struct Pt {
  std::int16_t x;
  std::int16_t y;
  bool on = true;
};
inline Bytes plain_points(const std::vector<Pt>& points) {
  Bytes b;
  for (const Pt& p : points) put8(b, p.on ? 0x01 : 0x00);
  std::int32_t last = 0;
  for (const Pt& p : points) {
    put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(p.x - last)));
    last = p.x;
  }
  last = 0;
  for (const Pt& p : points) {
    put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(p.y - last)));
    last = p.y;
  }
  return b;
}

// A composite glyph from raw component records.
inline Bytes composite_glyph(const Bytes& records) {
  Bytes g;
  put16(g, 0xFFFF);
  for (int i = 0; i < 4; ++i) put16(g, 0);
  append(g, records);
  return g;
}

// A 'cmap' table with the given (platform, encoding, subtable) records.
struct CmapRecord {
  std::uint16_t platform;
  std::uint16_t encoding;
  Bytes subtable;
};
inline Bytes cmap_table(const std::vector<CmapRecord>& records) {
  Bytes t;
  put16(t, 0);
  put16(t, static_cast<std::uint32_t>(records.size()));
  std::size_t offset = 4 + 8 * records.size();
  Bytes body;
  for (const CmapRecord& r : records) {
    put16(t, r.platform);
    put16(t, r.encoding);
    put32(t, static_cast<std::uint32_t>(offset + body.size()));
    append(body, r.subtable);
  }
  append(t, body);
  return t;
}

struct Segment {
  std::uint16_t start;
  std::uint16_t end;
  std::uint16_t delta;
  std::uint16_t range_offset = 0;
};
// Format 4 with the segments in the order given, followed by a glyph array.
inline Bytes cmap4(const std::vector<Segment>& segments, const std::vector<std::uint16_t>& glyph_array = {}) {
  Bytes t;
  put16(t, 4);
  put16(t, static_cast<std::uint32_t>(16 + 8 * segments.size() + 2 * glyph_array.size()));
  put16(t, 0);
  put16(t, static_cast<std::uint32_t>(2 * segments.size()));
  put16(t, 0);
  put16(t, 0);
  put16(t, 0);
  for (const Segment& s : segments) put16(t, s.end);
  put16(t, 0);
  for (const Segment& s : segments) put16(t, s.start);
  for (const Segment& s : segments) put16(t, s.delta);
  for (const Segment& s : segments) put16(t, s.range_offset);
  for (std::uint16_t g : glyph_array) put16(t, g);
  return t;
}

struct Group {
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t glyph;
};
inline Bytes cmap12(const std::vector<Group>& groups) {
  Bytes t;
  put16(t, 12);
  put16(t, 0);
  put32(t, static_cast<std::uint32_t>(16 + 12 * groups.size()));
  put32(t, 0);
  put32(t, static_cast<std::uint32_t>(groups.size()));
  for (const Group& g : groups) {
    put32(t, g.start);
    put32(t, g.end);
    put32(t, g.glyph);
  }
  return t;
}

// A whole face: head, maxp, hhea, hmtx, loca, glyf, and cmap when given, plus
// extra tables.
struct FaceSpec {
  std::vector<Bytes> glyphs;
  std::vector<std::uint16_t> advances;
  Bytes cmap;
  std::vector<Table> extra;
  std::uint16_t units_per_em = 1000;
};
inline Bytes build_face(const FaceSpec& spec) {
  auto [glyf, loca] = glyf_loca(spec.glyphs);
  std::vector<Table> tables = {
      {"head", head_table(true, spec.units_per_em)},
      {"maxp", maxp_table(static_cast<std::uint16_t>(spec.glyphs.size()))},
      {"hhea", hhea_table(static_cast<std::uint16_t>(spec.advances.size()))},
      {"hmtx", hmtx_table(spec.advances)},
      {"loca", loca},
      {"glyf", glyf},
  };
  if (!spec.cmap.empty()) tables.push_back({"cmap", spec.cmap});
  for (const Table& t : spec.extra) tables.push_back(t);
  return sfnt(tables);
}

}  // namespace fonttest
