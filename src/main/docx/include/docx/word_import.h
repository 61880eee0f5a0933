// Opening a Word file: the bytes a document file opens as (a ".docx" file
// converted to UDF on the way, a ".doc" file refused), the diagnostic line
// and the one-line import report of a conversion, and the command-line
// conversion mode `--convert IN OUT`.
//
// The file itself is read by the caller (the file-reading command), which
// also keeps the report as the last import report:
//
//   auto opened = tavrin_app::open_document_bytes(path, std::move(bytes), make_emf_session);
//   if (opened.report) remember_last_import_report(*opened.report);
//   return std::move(opened.bytes);
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "docx_import/convert.h"
#include "udf_io/error.h"
#include "udf_model/page_format.h"

namespace tavrin_app {

// Where diagnostic lines go: one call a line, its line break included.
using LineSink = std::function<void(std::string_view line)>;

// Standard error, each line in one write so that lines of several threads
// do not mix.
void write_stderr(std::string_view line);

// Makes the metafile rasteriser of one conversion, which lives as long as
// that conversion (the EMF helper's session). Empty, or answering an empty
// function: the conversion has no rasteriser, and its EMF pictures are
// counted as not imported.
using MakeRasterizer = std::function<docx_import::MetafileRasterizer()>;

// A paper size of the report: its label and upright width and height in
// points. Only A5, Letter and Legal have labels of their own; every other
// size code reads "A4", with its own sizes.
struct PaperLabel {
  std::string_view label;
  double width;
  double height;
};
PaperLabel paper_label(std::uint8_t media_size);

// "[docx] P paragraf · T tablo · I görsel (EMF→PNG E) · atlanan vektör V ·
// altbilgi true|false", without a line break.
std::string import_log_line(const docx_import::ImportStats& stats);

// "Word → A4 (595×842 pt) · P par · T tablo · I görsel", then
// " · E vektör görsel PNG'ye çevrildi" when metafiles were converted and
// " · ⚠ N görsel AKTARILAMADI" when pictures were left out (metafiles that
// could not be converted and pictures beyond the document's budget).
// Width and height are swapped for a landscape page.
std::string import_report(const docx_import::ImportStats& stats, const udf_model::PageFormat& page);

// Writes a document as UDF bytes.
using UdfWriter =
    std::function<base::Result<std::vector<std::uint8_t>, udf_io::UdfError>(const udf_model::Document&)>;

struct OpenedDocument {
  // The bytes to open, or the Turkish error text.
  base::Result<std::vector<std::uint8_t>> bytes;
  // The import report, when a Word file was converted (also when its UDF
  // bytes could then not be written); the caller keeps it as the last one.
  std::optional<std::string> report;
};

// A converted Word document made ready to open: logs its statistics to
// `log`, builds its report and writes it with `write` (failure: "UDF
// üretilemedi: " and the writer's error in its debug form).
OpenedDocument finish_word_import(const docx_import::Converted& converted, const LineSink& log = write_stderr,
                                  const UdfWriter& write = {});

// The Word package `docx` as UDF bytes, converted with the rasteriser
// `make_rasterizer` makes (failure: "Word dosyası okunamadı: " and the
// conversion's error).
OpenedDocument import_word(std::span<const std::uint8_t> docx, const MakeRasterizer& make_rasterizer = {},
                           const LineSink& log = write_stderr);

// The bytes the file at `path`, already read as `file_bytes`, opens as:
// by its name's ending, compared without regard to ASCII case, a ".docx"
// file converted; a ".doc" file refused ("Eski .doc biçimi henüz
// desteklenmiyor. Word'de açıp .docx olarak kaydedin."); any other file
// unchanged.
OpenedDocument open_document_bytes(std::string_view path, std::vector<std::uint8_t> file_bytes,
                                   const MakeRasterizer& make_rasterizer = {}, const LineSink& log = write_stderr);

// The file-reading command's routine: the bytes a path opens as, or the
// error text (the system's text when the file cannot be read).
using ReadDocument = std::function<base::Result<std::vector<std::uint8_t>>(const std::string& path)>;

// The command-line conversion mode. `args` is the whole argument list, the
// program first. Without an argument "--convert" it answers none and does
// nothing. Otherwise it reads the two paths after the first "--convert"
// (taken as given, relative ones from the current folder) and answers the
// exit code: 2 and a usage line when fewer than two follow; 1 and
// "[convert] okunamadi: …" when `read_document` fails; 1 and
// "[convert] yazilamadi: …" when the atomic write fails; 0 and
// "[convert] IN -> OUT (N bayt)" when the output holds the bytes. Lines go
// to `err`.
std::optional<int> run_convert(std::span<const std::string> args, const ReadDocument& read_document,
                               const LineSink& err = write_stderr);

}  // namespace tavrin_app
