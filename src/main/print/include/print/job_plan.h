// The pure parts of a print job: the paper sizes the print dialog names by
// their Windows paper ids, the job's page list (selection, copies,
// collation), grey conversion and where a page image lands on the sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrin_app::print {

// A paper the dialog knows by its Windows paper id (DMPAPER value).
struct KnownPaper {
  std::uint16_t id;
  std::string_view pwg;   // PWG self-describing media name
  std::string_view name;  // shown when the printer gives none
  float w_mm;
  float h_mm;
};

// The known papers, A4 first.
std::span<const KnownPaper> known_papers();
const KnownPaper* known_paper_by_id(std::uint16_t id);
// By PWG name, else by size within 1 mm (either orientation).
const KnownPaper* known_paper_for(std::string_view pwg, float w_mm, float h_mm);

// Papers a printer lists outside the known ones are numbered from here on,
// in the printer's order.
inline constexpr std::uint16_t kFirstOtherPaperId = 256;
// Windows' id of A4, the fallback default paper.
inline constexpr std::uint16_t kPaperA4 = 9;

// A job prints at most this many sheets (pages × copies).
inline constexpr std::uint64_t kMaxJobEntries = 100'000;

// The job's page list: 0-based page indices, one per printed sheet side, in
// printing order. An empty selection means every page; entries outside
// 1 … page_count are dropped. Copies 0 count as 1, more than 99 as 99.
// Errors: "yazdırılacak sayfa yok", "geçerli sayfa seçimi yok", and a job
// longer than kMaxJobEntries.
base::Result<std::vector<std::uint32_t>> job_page_list(std::uint64_t page_count, std::span<const std::uint32_t> pages,
                                                       std::uint32_t copies, bool collate);

// Grey of an RGB pixel: (299 r + 587 g + 114 b) / 1000, truncated.
inline std::uint8_t grey_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b) / 1000u);
}

// The image's rectangle on the sheet, in points from the lower left corner.
struct Placement {
  double x = 0, y = 0, w = 0, h = 0;
};

// Print raster: 300 dots per inch.
inline constexpr float kPrintScale = 4.1666665f;  // pixels per point
inline constexpr double kPrintDpi = 300.0;

// Centres an image of `px_w` × `px_h` print pixels on a sheet of
// `sheet_w` × `sheet_h` points: `scale_pct` 0 fits it (the largest size with
// its aspect kept), otherwise it is drawn at that per cent of its true size.
Placement place_image(std::uint32_t px_w, std::uint32_t px_h, double sheet_w, double sheet_h,
                      std::uint32_t scale_pct);

}  // namespace tavrin_app::print
