#include "font_program.h"

#include <optional>

#include "base/bytes.h"
#include "font/font.h"

namespace udf_pdf::detail {

namespace {

struct Table {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

std::optional<Table> find_table(base::ByteView data, font::Tag tag) {
  const auto count = data.u16be(4);
  if (!count) return std::nullopt;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::uint64_t record = 12 + 16 * std::uint64_t{i};
    const auto record_tag = data.u32be(record);
    if (!record_tag) return std::nullopt;
    if (*record_tag != tag) continue;
    const auto offset = data.u32be(record + 8);
    const auto length = data.u32be(record + 12);
    if (!offset || !length || !data.contains(*offset, *length)) return std::nullopt;
    return Table{*offset, *length};
  }
  return std::nullopt;
}

}  // namespace

void clear_unused_metrics(std::vector<std::uint8_t>& program, std::span<const std::uint16_t> used) {
  const base::ByteView data(program.data(), program.size());
  const auto head = find_table(data, font::make_tag("head"));
  const auto hhea = find_table(data, font::make_tag("hhea"));
  const auto maxp = find_table(data, font::make_tag("maxp"));
  const auto hmtx = find_table(data, font::make_tag("hmtx"));
  const auto loca = find_table(data, font::make_tag("loca"));
  if (!head || !hhea || !maxp || !hmtx || !loca) return;
  if (head->length < 52 || hhea->length < 36 || maxp->length < 6) return;
  const bool long_loca = *data.u16be(head->offset + 50) == 1;
  const std::uint32_t glyphs = *data.u16be(maxp->offset + 4);
  const std::uint32_t long_metrics = *data.u16be(hhea->offset + 34);
  if (long_metrics == 0 || long_metrics > glyphs) return;
  const std::uint64_t loca_entry = long_loca ? 4 : 2;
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
    if (keep[g] || !empty) continue;
    if (g < long_metrics) {
      const std::size_t at = hmtx->offset + 4 * std::size_t{g};
      if (g + 1 < long_metrics) program[at] = program[at + 1] = 0;  // advance
      program[at + 2] = program[at + 3] = 0;                         // side bearing
    } else {
      const std::size_t at = hmtx->offset + 4 * std::size_t{long_metrics} + 2 * std::size_t{g - long_metrics};
      program[at] = program[at + 1] = 0;
    }
  }
}

}  // namespace udf_pdf::detail
