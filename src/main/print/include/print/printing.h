// Printing: the stashed document rendered page by page at 300 dots per inch
// into a PDF of one picture per sheet, sent to a CUPS queue or written to a
// file. Copies, collation and grey are made here, not by the printer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "layout/page.h"
#include "snapshot/fontset.h"
#include "udf_pdf/writer.h"

namespace tavrin_app::print {

// The built-in printer that saves the job as a PDF file; a CUPS queue name
// cannot hold a space, so no queue can take this name.
inline constexpr std::string_view kPdfPrinterName = "PDF olarak kaydet";

// What the print dialog sends.
struct PrintSettings {
  std::string printer;
  std::uint32_t orientation = 1;  // 1 portrait, 0 counts as 1, above 2 as 2
  std::uint32_t paper = 0;        // Windows paper id; 0 keeps the printer's default
  std::uint32_t duplex = 0;       // 1 one-sided, 2 long edge, 3 short edge; else the printer's own
  bool grayscale = false;
  std::uint32_t copies = 1;
  bool collate = true;
  std::uint32_t scale_pct = 0;  // 0 fits the sheet
  std::vector<std::uint32_t> pages;  // 1-based; empty: all
  std::optional<std::string> out_path;
};

// Called before each printed entry: its 1-based position and the job's
// length.
using Progress = std::function<void(std::uint64_t n, std::uint64_t total)>;

// A sheet in points.
struct Sheet {
  double w = 595.2756;
  double h = 841.8898;
};

// Pages are rendered and compressed on this many threads at most.
inline constexpr unsigned kMaxRenderThreads = 4;
// As many as the machine has cores, within 1 … kMaxRenderThreads.
unsigned default_render_threads();

// Writes the job as a PDF into `sink`: a sheet per entry of `job` (0-based
// page indices; indices past the layout are skipped), each distinct page
// rendered once and written as one image shared by its repeats. Pages are
// rendered and compressed on `threads` threads (0: the default; 1: on the
// caller's thread, one page at a time) a bounded number of pages ahead of
// the writer, which writes them in the job's order: the file is the same
// whatever the number of threads, and the memory of a job does not grow
// with its pages. Progress is reported on the caller's thread. Errors: the
// sink's, as the writer reports it; `failed_at` gets the 1-based entry being
// written then.
base::Status<> print_pages(const layout::LayoutResult& layout, const snapshot::fontset::FontSet& fonts,
                           std::span<const std::uint32_t> job, bool grayscale, std::uint32_t scale_pct, Sheet sheet,
                           udf_pdf::ByteSink& sink, const Progress& progress, std::uint64_t* failed_at = nullptr,
                           unsigned threads = 0);

// The same PDF streamed into a temporary file beside `path`, which then
// replaces `path` in one rename (synced first); nothing of the job is left
// behind on failure and an old file at `path` stays as it was.
base::Status<> print_pages_to_file(const layout::LayoutResult& layout, const snapshot::fontset::FontSet& fonts,
                                   std::span<const std::uint32_t> job, bool grayscale, std::uint32_t scale_pct,
                                   Sheet sheet, std::string_view path, const Progress& progress);

// The print dialog's job over the stashed document.
base::Status<> print_with_settings(const PrintSettings& settings, const snapshot::fontset::FontSet& system_fonts,
                                   const Progress& progress);

// Every page of the stashed document, once, fitted on A4, into a PDF file.
base::Status<> print_test_to_pdf(std::string_view path, const snapshot::fontset::FontSet& system_fonts);

// A paper of w_mm × h_mm as a sheet in an orientation (0 and 1 portrait,
// anything above landscape: the sides swapped).
Sheet sheet_of(float w_mm, float h_mm, std::uint32_t orientation);

}  // namespace tavrin_app::print
