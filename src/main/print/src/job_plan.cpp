/*
 * Holds the fixed paper table and the arithmetic of a print job, with no input or output of its
 * own. Papers are found by id, or by keyword and then size. A page selection with copies becomes a
 * flat list of zero-based page indices, in the order the sheets are printed. A page image in
 * pixels becomes a centred rectangle in PDF points on the chosen sheet.
 */
#include "print/job_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace tavrin_app::print {
namespace {

// Sizes are portrait millimetres. The order is the one in which the built-in PDF printer offers
// the papers. Ids must stay unique because the lookup returns the first match.
constexpr std::array<KnownPaper, 14> kPapers{{
    {9, "iso_a4_210x297mm", "A4", 210.0f, 297.0f},
    {11, "iso_a5_148x210mm", "A5", 148.0f, 210.0f},
    {8, "iso_a3_297x420mm", "A3", 297.0f, 420.0f},
    {70, "iso_a6_105x148mm", "A6", 105.0f, 148.0f},
    {12, "jis_b4_257x364mm", "B4 (JIS)", 257.0f, 364.0f},
    {13, "jis_b5_182x257mm", "B5 (JIS)", 182.0f, 257.0f},
    {1, "na_letter_8.5x11in", "Letter", 215.9f, 279.4f},
    {5, "na_legal_8.5x14in", "Legal", 215.9f, 355.6f},
    {7, "na_executive_7.25x10.5in", "Executive", 184.15f, 266.7f},
    {3, "na_ledger_11x17in", "Tabloid", 279.4f, 431.8f},
    {20, "na_number-10_4.125x9.5in", "Zarf #10", 104.775f, 241.3f},
    {27, "iso_dl_110x220mm", "Zarf DL", 110.0f, 220.0f},
    {28, "iso_c5_162x229mm", "Zarf C5", 162.0f, 229.0f},
    {30, "iso_c4_229x324mm", "Zarf C4", 229.0f, 324.0f},
}};

// A tolerance of 1 mm absorbs rounding between inch and metric sizes: 216 x 279 mm is still
// Letter, at 215.9 x 279.4.
bool within_mm(float a, float b) { return std::fabs(a - b) <= 1.0f; }

}  // namespace

std::span<const KnownPaper> known_papers() { return kPapers; }

const KnownPaper* known_paper_by_id(std::uint16_t id) {
  for (const KnownPaper& paper : kPapers) {
    if (paper.id == id) return &paper;
  }
  return nullptr;
}

// Searches the whole table by keyword before trying sizes, so an exact name wins over a near size.
// The size test also accepts the rotated sheet: 297 x 210 mm finds A4.
const KnownPaper* known_paper_for(std::string_view pwg, float w_mm, float h_mm) {
  for (const KnownPaper& paper : kPapers) {
    if (!pwg.empty() && paper.pwg == pwg) return &paper;
  }
  for (const KnownPaper& paper : kPapers) {
    if ((within_mm(paper.w_mm, w_mm) && within_mm(paper.h_mm, h_mm)) ||
        (within_mm(paper.w_mm, h_mm) && within_mm(paper.h_mm, w_mm))) {
      return &paper;
    }
  }
  return nullptr;
}

// Takes one-based page numbers and returns zero-based indices, keeping the caller's order and
// repeats. Pages 3 and 1 in two copies give 2, 0, 2, 0 collated and 2, 2, 0, 0 uncollated. An
// empty selection means the whole document; numbers out of range are dropped, and it is an error
// if none remain.
base::Result<std::vector<std::uint32_t>> job_page_list(std::uint64_t page_count, std::span<const std::uint32_t> pages,
                                                       std::uint32_t copies, bool collate) {
  if (page_count == 0) return base::Err{std::string("yazdırılacak sayfa yok")};
  // Zero copies count as one, and 250 are cut to 99.
  const std::uint64_t c = copies == 0 ? 1 : std::min<std::uint32_t>(copies, 99);
  std::vector<std::uint32_t> selection;
  if (pages.empty()) {
    // Checked before the reserve, so an overlong document is refused before memory is set aside
    // for it.
    if (page_count * c > kMaxJobEntries) return base::Err{std::string("yazdırma işi çok uzun")};
    selection.reserve(page_count);
    for (std::uint64_t p = 0; p < page_count; ++p) selection.push_back(static_cast<std::uint32_t>(p));
  } else {
    for (const std::uint32_t p : pages) {
      if (p >= 1 && p <= page_count) selection.push_back(p - 1);
    }
    if (selection.empty()) return base::Err{std::string("geçerli sayfa seçimi yok")};
  }
  // 64-bit: a long selection times 99 copies cannot wrap.
  if (static_cast<std::uint64_t>(selection.size()) * c > kMaxJobEntries) {
    return base::Err{std::string("yazdırma işi çok uzun")};
  }
  std::vector<std::uint32_t> job;
  job.reserve(selection.size() * c);
  if (collate) {
    for (std::uint64_t k = 0; k < c; ++k) job.insert(job.end(), selection.begin(), selection.end());
  } else {
    for (const std::uint32_t p : selection) job.insert(job.end(), c, p);
  }
  return job;
}

// Scale 0 fits the image to the sheet, enlarging or shrinking it with its proportions kept; other
// values are a percentage of its natural size. The rest is split evenly: 300 pt wide on a 600 pt
// sheet gives x = 150. An image larger than the sheet gets negative offsets and overhangs equally
// on both sides.
Placement place_image(std::uint32_t px_w, std::uint32_t px_h, double sheet_w, double sheet_h,
                      std::uint32_t scale_pct) {
  Placement at;
  // An image without pixels would divide by zero in the fit below.
  if (px_w == 0 || px_h == 0) return at;
  const double w_pt = px_w * 72.0 / kPrintDpi;
  const double h_pt = px_h * 72.0 / kPrintDpi;
  if (scale_pct == 0) {
    const double f = std::min(sheet_w / w_pt, sheet_h / h_pt);
    at.w = w_pt * f;
    at.h = h_pt * f;
  } else {
    at.w = w_pt * scale_pct / 100.0;
    at.h = h_pt * scale_pct / 100.0;
  }
  at.x = (sheet_w - at.w) / 2.0;
  at.y = (sheet_h - at.h) / 2.0;
  return at;
}

}  // namespace tavrin_app::print
