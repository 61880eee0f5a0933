/*
 * Rewrites a TrueType program in memory so that it compresses better, in two steps over one
 * reading of its table directory. The first zeroes metrics in place and moves nothing, so the
 * offsets just read still hold for the second, which copies the tables into a new buffer under a
 * new directory. The bounds checked while reading the directory are what let both steps index the
 * bytes directly.
 */
#include "font_program.h"

#include <algorithm>
#include <optional>

#include "base/bytes.h"
#include "font/font.h"

namespace udf_pdf::detail {

namespace {

struct Table {
  font::Tag tag = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// The directory, or none when a record or table lies outside the data.
std::optional<std::vector<Table>> read_directory(base::ByteView data) {
  const auto count = data.u16be(4);
  if (!count) return std::nullopt;
  std::vector<Table> tables;
  for (std::uint32_t i = 0; i < *count; ++i) {
    // Records of 16 bytes follow a 12-byte header, so record 2 starts at 44.
    const std::uint64_t record = 12 + 16 * std::uint64_t{i};
    const auto tag = data.u32be(record);
    const auto offset = data.u32be(record + 8);
    const auto length = data.u32be(record + 12);
    if (!tag || !offset || !length || !data.contains(*offset, *length)) return std::nullopt;
    tables.push_back({*tag, *offset, *length});
  }
  return tables;
}

const Table* find(const std::vector<Table>& tables, font::Tag tag) {
  for (const Table& t : tables) {
    if (t.tag == tag) return &t;
  }
  return nullptr;
}

void clear_unused_metrics(std::vector<std::uint8_t>& program, const std::vector<Table>& tables,
                          std::span<const std::uint16_t> used) {
  const base::ByteView data(program.data(), program.size());
  const Table* head = find(tables, font::make_tag("head"));
  const Table* hhea = find(tables, font::make_tag("hhea"));
  const Table* maxp = find(tables, font::make_tag("maxp"));
  const Table* hmtx = find(tables, font::make_tag("hmtx"));
  const Table* loca = find(tables, font::make_tag("loca"));
  if (!head || !hhea || !maxp || !hmtx || !loca) return;
  // These lengths cover the fields read next, such as bytes 50 and 51 of head. As the tables lie
  // inside the data, the reads below can be dereferenced without a test.
  if (head->length < 52 || hhea->length < 36 || maxp->length < 6) return;
  const bool long_loca = *data.u16be(head->offset + 50) == 1;
  const std::uint32_t glyphs = *data.u16be(maxp->offset + 4);
  const std::uint32_t long_metrics = *data.u16be(hhea->offset + 34);
  // A count above the glyph total would make glyphs - long_metrics wrap around below.
  if (long_metrics == 0 || long_metrics > glyphs) return;
  const std::uint64_t loca_entry = long_loca ? 4 : 2;
  // loca has one entry more than there are glyphs: the extra one ends the last outline.
  if (loca->length < loca_entry * (glyphs + 1)) return;
  if (hmtx->length < 4 * std::uint64_t{long_metrics} + 2 * std::uint64_t{glyphs - long_metrics}) return;

  std::vector<bool> keep(glyphs, false);
  for (const std::uint16_t g : used) {
    if (g < glyphs) keep[g] = true;
  }
  const auto loca_at = [&](std::uint32_t g) -> std::uint32_t {
    const std::uint64_t at = loca->offset + loca_entry * g;
    return long_loca ? *data.u32be(at) : 2u * *data.u16be(at);
  };
  std::uint32_t start = loca_at(0);
  for (std::uint32_t g = 0; g < glyphs; ++g) {
    const std::uint32_t end = loca_at(g + 1);
    const bool empty = end == start;
    start = end;
    // A glyph with an outline keeps its metrics even when it is not in used, as it may be part of
    // a composite glyph.
    if (keep[g] || !empty) continue;
    if (g < long_metrics) {
      const std::size_t at = hmtx->offset + 4 * std::size_t{g};
      if (g + 1 < long_metrics) program[at] = program[at + 1] = 0;  // advance
      program[at + 2] = program[at + 3] = 0;                         // side bearing
    } else {
      // Past the long metrics only 2-byte side bearings follow: with 4 long ones, glyph 6 is at 16
      // + 4 = 20 from the start of hmtx.
      const std::size_t at = hmtx->offset + 4 * std::size_t{long_metrics} + 2 * std::size_t{g - long_metrics};
      program[at] = program[at + 1] = 0;
    }
  }
}

// Where a table's data goes: the small tables, then glyf, loca, hmtx.
int data_rank(font::Tag tag) {
  if (tag == font::make_tag("glyf")) return 1;
  if (tag == font::make_tag("loca")) return 2;
  if (tag == font::make_tag("hmtx")) return 3;
  return 0;
}

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v >> 8);
  out[at + 1] = static_cast<std::uint8_t>(v);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

std::vector<std::uint8_t> rearranged(const std::vector<std::uint8_t>& program, std::vector<Table> tables) {
  std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) {
    return data_rank(a.tag) != data_rank(b.tag) ? data_rank(a.tag) < data_rank(b.tag) : a.tag < b.tag;
  });
  const std::size_t count = tables.size();
  std::vector<std::uint8_t> out(12 + 16 * count, 0);
  put32(out, 0, 0x00010000);
  put16(out, 4, static_cast<std::uint32_t>(count));
  std::uint32_t power = 1;
  std::uint32_t log2 = 0;
  // Finds the largest power of two not above count, for the directory's search fields: 10 tables
  // give 8 and 3, so 128, 3 and 32 are written. The count must not be zero, which prepare_subset
  // makes sure of.
  while (power * 2 <= count) {
    power *= 2;
    ++log2;
  }
  put16(out, 6, 16 * power);
  put16(out, 8, log2);
  put16(out, 10, static_cast<std::uint32_t>(16 * count - 16 * power));

  std::vector<std::pair<font::Tag, std::pair<std::uint32_t, std::uint32_t>>> records;
  for (const Table& t : tables) {
    // The offset is taken before the data goes in, and the length leaves out the padding, which
    // brings a table ending at 61 up to 64.
    records.push_back({t.tag, {static_cast<std::uint32_t>(out.size()), t.length}});
    out.insert(out.end(), program.begin() + t.offset, program.begin() + t.offset + t.length);
    out.resize((out.size() + 3) & ~std::size_t{3}, 0);
  }
  std::sort(records.begin(), records.end());
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 12 + 16 * i;
    put32(out, at, records[i].first);
    put32(out, at + 8, records[i].second.first);
    put32(out, at + 12, records[i].second.second);
  }
  return out;
}

}  // namespace

void prepare_subset(std::vector<std::uint8_t>& program, std::span<const std::uint16_t> used) {
  const auto tables = read_directory(base::ByteView(program.data(), program.size()));
  if (!tables || tables->empty()) return;
  // Clearing has to come first: its offsets describe the old layout, and rearranged copies the
  // bytes as they are then.
  clear_unused_metrics(program, *tables, used);
  program = rearranged(program, *tables);
}

}  // namespace udf_pdf::detail
