/*
 * Turns a file's bytes into an opened document and serves the command-line conversion. The ending
 * of the name decides the path: .docx goes through the converter, .doc is refused, and other files
 * pass unchanged. A converted document is logged and summarised before it is written as UDF, so a
 * write error still comes with its report. Messages go to sinks supplied by the caller, and no
 * state is kept between calls.
 */
#include "docx/word_import.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>

#include "base/ascii.h"
#include "base/number_text.h"
#include "platform/atomic_write.h"
#include "udf_io/write.h"

namespace tavrin_app {
namespace {

// Sizes are in points with the sheet upright; landscape is applied later, by import_report.
struct PaperRow {
  std::string_view label;
  double width, height;
};

// By media size code. The special sizes (0, 7, 8, 9) and B5 (4) have no
// label of their own and show "A4" beside their own sizes.
constexpr std::array<PaperRow, 10> kPapers{{
    {"A4", 279, 540},
    {"A4", 595.28, 841.89},
    {"A5", 419.53, 595.28},
    {"Letter", 612, 792},
    {"A4", 515.91, 728.5},
    {"Legal", 612, 1008},
    {"A4", 522, 756},
    {"A4", 459.21, 649.13},
    {"A4", 297, 684},
    {"A4", 311.81, 623.62},
}};

// Halves round away from zero: 728.5 gives "729" and 311.81 gives "312".
std::string whole(double points) { return base::decimal(static_cast<long long>(std::lround(points))); }

}  // namespace

void write_stderr(std::string_view line) {
  std::size_t done = 0;
  while (done < line.size()) {
    // write may accept only part of the line, so the loop continues from the first byte not yet
    // taken.
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    // A signal that interrupts the call before anything was written is no failure; the same bytes
    // are tried again.
    if (n < 0 && errno == EINTR) continue;
    // On other errors the rest of the line is dropped without notice, since there is nowhere left
    // to report it.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

PaperLabel paper_label(std::uint8_t media_size) {
  // The code can be up to 255 but the table has ten rows. This test keeps the index in range and
  // gives unknown codes plain A4.
  if (media_size >= kPapers.size()) return {"A4", 595.28, 841.89};
  const PaperRow& row = kPapers[media_size];
  return {row.label, row.width, row.height};
}

std::string import_log_line(const docx_import::ImportStats& stats) {
  return "[docx] " + base::decimal(stats.paragraphs) + " paragraf · " + base::decimal(stats.tables) + " tablo · " +
         base::decimal(stats.images) + " görsel (EMF→PNG " + base::decimal(stats.vectors_converted) +
         ") · atlanan vektör " + base::decimal(stats.skipped_vectors.size()) + " · altbilgi " +
         (stats.footer ? "true" : "false");
}

std::string import_report(const docx_import::ImportStats& stats, const udf_model::PageFormat& page) {
  const PaperLabel paper = paper_label(page.media_size);
  const bool landscape = page.orientation == udf_model::PageFormat::kLandscape;
  // Landscape swaps the numbers at print time: A4 reads 595×842 upright and 842×595 on its side.
  std::string report = "Word → " + std::string(paper.label) + " (" + whole(landscape ? paper.height : paper.width) +
                       "×" + whole(landscape ? paper.width : paper.height) + " pt) · " +
                       base::decimal(stats.paragraphs) + " par · " + base::decimal(stats.tables) + " tablo · " +
                       base::decimal(stats.images) + " görsel";
  if (stats.vectors_converted > 0) {
    report += " · " + base::decimal(stats.vectors_converted) + " vektör görsel PNG'ye çevrildi";
  }
  // Pictures left out because the document's picture budget was spent are
  // not imported either.
  const std::size_t left_out = stats.skipped_vectors.size() + stats.skipped_images.size();
  if (left_out > 0) report += " · ⚠ " + base::decimal(left_out) + " görsel AKTARILAMADI";
  return report;
}

OpenedDocument finish_word_import(const docx_import::Converted& converted, const LineSink& log,
                                  const UdfWriter& write) {
  // An empty sink is allowed and means no logging. Logging comes before the write so that a failed
  // write still leaves its line.
  if (log) log(import_log_line(converted.stats) + "\n");
  OpenedDocument out{std::vector<std::uint8_t>{}, import_report(converted.stats, converted.document.page)};
  // An empty writer selects the normal UDF writer; passing one lets a caller provoke a write
  // failure.
  auto udf = write ? write(converted.document) : udf_io::write::write_udf(converted.document);
  if (!udf) {
    out.bytes = base::Err{"UDF üretilemedi: " + udf.error().debug()};
  } else {
    out.bytes = std::move(udf).value();
  }
  return out;
}

OpenedDocument import_word(std::span<const std::uint8_t> docx, const MakeRasterizer& make_rasterizer,
                           const LineSink& log) {
  // The rasteriser (an EMF helper session) lives for this conversion only.
  const docx_import::MetafileRasterizer rasterizer = make_rasterizer ? make_rasterizer() : nullptr;
  // The converter gets the address of the local rasteriser, which must therefore outlive this
  // call. An empty function is passed as null, because a pointer to it would look like a usable
  // rasteriser.
  auto converted = docx_import::convert(docx, rasterizer ? &rasterizer : nullptr);
  if (!converted) {
    return {base::Err{"Word dosyası okunamadı: " + converted.error().display()}, std::nullopt};
  }
  return finish_word_import(*converted, log);
}

OpenedDocument open_document_bytes(std::string_view path, std::vector<std::uint8_t> file_bytes,
                                   const MakeRasterizer& make_rasterizer, const LineSink& log) {
  // Only the last characters count, so "kopya.docx.bak" falls through to the end. The .doc test
  // cannot catch a .docx name, as that ends in "x".
  if (base::ends_with_ascii_nocase(path, ".docx")) return import_word(file_bytes, make_rasterizer, log);
  if (base::ends_with_ascii_nocase(path, ".doc")) {
    return {base::Err{std::string("Eski .doc biçimi henüz desteklenmiyor. Word'de açıp .docx olarak kaydedin.")},
            std::nullopt};
  }
  return {std::move(file_bytes), std::nullopt};
}

std::optional<int> run_convert(std::span<const std::string> args, const ReadDocument& read_document,
                               const LineSink& err) {
  // Every argument is searched, the program name included, and the first exact match wins.
  std::size_t flag = 0;
  while (flag < args.size() && args[flag] != "--convert") ++flag;
  if (flag == args.size()) return std::nullopt;
  // The flag and both paths make three: with {"tavrin-app", "--convert", "in"} the size is 3 and
  // the flag is at 1, leaving 2, so the usage line is printed. Unlike the log sink above, err is
  // called without a test and must not be empty.
  if (args.size() - flag < 3) {
    err("kullanim: tavrin-app --convert <girdi.docx> <cikti.udf>\n");
    return 2;
  }
  const std::string& input = args[flag + 1];
  const std::string& output = args[flag + 2];
  // The input is read and converted in full before the output is touched, so a failure here leaves
  // an existing output file as it was.
  auto bytes = read_document(input);
  if (!bytes) {
    err("[convert] okunamadi: " + bytes.error() + "\n");
    return 1;
  }
  if (auto written = write_atomic(output, *bytes); !written) {
    err("[convert] yazilamadi: " + written.error() + "\n");
    return 1;
  }
  err("[convert] " + input + " -> " + output + " (" + base::decimal(bytes->size()) + " bayt)\n");
  return 0;
}

}  // namespace tavrin_app
