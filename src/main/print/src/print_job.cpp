#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "bridge/document_stash.h"
#include "print/job_plan.h"
#include "print/printing.h"
#include "print_internal.h"
#include "base/numeric.h"
#include "snapshot/output_load.h"
#include "snapshot/page_render.h"

namespace tavrin_app::print {
namespace {

constexpr double kPtPerMm = 72.0 / 25.4;

std::string errno_text(int err) { return std::strerror(err); }

// Image samples at zlib level 1: a 300-dpi page compresses in tens of
// milliseconds there, against seconds at the highest level.
std::vector<std::uint8_t> deflate_fast(std::span<const std::uint8_t> bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 1) != Z_OK) return {};
  out.resize(size);
  return out;
}

// The page's pixels as DeviceRGB or DeviceGray samples, converted in the
// same pass.
std::vector<std::uint8_t> page_samples(const snapshot::Canvas& canvas, bool grayscale) {
  const std::span<const std::uint8_t> rgb = canvas.pixels();
  const std::size_t pixels = std::size_t{canvas.width()} * canvas.height();
  if (!grayscale) return std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + pixels * 3);
  std::vector<std::uint8_t> grey(pixels);
  for (std::size_t i = 0; i < pixels; ++i) grey[i] = grey_of(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  return grey;
}

std::string number_text(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.4f", v);
  std::string text = buffer;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (text == "-0") text = "0";
  return text;
}

// A sink into a file descriptor it owns.
class FdSink final : public udf_pdf::ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  base::Status<> write(udf_pdf::ByteSpan bytes) override {
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      const ssize_t n = ::write(fd_, at, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return base::Err{"dosya yazılamadı: " + errno_text(errno)};
      }
      at += n;
      left -= static_cast<std::size_t>(n);
    }
    return base::Unit{};
  }

 private:
  int fd_;
};

mode_t new_file_mode() {
  // The creation mask, read without changing it (umask() would race other
  // threads creating files).
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 0644;
}

}  // namespace

Sheet sheet_of(float w_mm, float h_mm, std::uint32_t orientation) {
  Sheet sheet{w_mm * kPtPerMm, h_mm * kPtPerMm};
  if (orientation > 1) std::swap(sheet.w, sheet.h);
  return sheet;
}

base::Status<> print_pages(const layout::LayoutResult& layout, const snapshot::fontset::FontSet& fonts,
                           std::span<const std::uint32_t> job, bool grayscale, std::uint32_t scale_pct, Sheet sheet,
                           udf_pdf::ByteSink& sink, const Progress& progress, std::uint64_t* failed_at) {
  udf_pdf::Writer pdf(sink);
  pdf.header();
  const udf_pdf::Ref catalog{1};
  const udf_pdf::Ref tree{2};
  std::int32_t next = 3;
  // Per distinct page: its image and the content stream that places it.
  struct Written {
    udf_pdf::Ref image, content;
  };
  std::unordered_map<std::uint32_t, Written> written;
  std::vector<udf_pdf::Ref> kids;
  kids.reserve(job.size());
  snapshot::GlyphCache glyphs;
  const std::int32_t rows = base::saturate_cast<std::int32_t>(snapshot::page_rows(layout, kPrintScale));

  const auto failed = [&](std::uint64_t k) -> base::Status<> {
    if (failed_at != nullptr) *failed_at = k;
    return base::Err{pdf.error().value_or("PDF yazılamadı")};
  };

  for (std::size_t i = 0; i < job.size(); ++i) {
    const std::uint32_t index = job[i];
    if (index >= layout.pages.size()) continue;
    if (progress) progress(i + 1, job.size());
    auto found = written.find(index);
    if (found == written.end()) {
      Written w{{next}, {next + 1}};
      next += 2;
      std::uint32_t px_w = 0, px_h = 0;
      {
        const snapshot::Canvas canvas =
            snapshot::render_page_region(layout.pages[index], layout, fonts, kPrintScale, glyphs, 0, rows);
        px_w = canvas.width();
        px_h = canvas.height();
        const std::vector<std::uint8_t> data = deflate_fast(page_samples(canvas, grayscale));
        if (data.empty()) return base::Err{std::string("sayfa resmi sıkıştırılamadı")};
        auto image = pdf.stream(w.image, data);
        image.name("Type", "XObject").name("Subtype", "Image").integer("Width", px_w).integer("Height", px_h);
        image.name("ColorSpace", grayscale ? "DeviceGray" : "DeviceRGB").integer("BitsPerComponent", 8);
        image.name("Filter", "FlateDecode");
        image.finish();
      }
      const Placement at = place_image(px_w, px_h, sheet.w, sheet.h, scale_pct);
      const std::string ops = "q " + number_text(at.w) + " 0 0 " + number_text(at.h) + " " + number_text(at.x) + " " +
                              number_text(at.y) + " cm /P Do Q\n";
      const udf_pdf::ByteSpan ops_bytes(reinterpret_cast<const std::uint8_t*>(ops.data()), ops.size());
      pdf.stream(w.content, ops_bytes).finish();
      found = written.emplace(index, w).first;
    }
    const udf_pdf::Ref page{next++};
    {
      auto dict = pdf.object(page);
      dict.name("Type", "Page").ref("Parent", tree);
      {
        auto box = dict.array("MediaBox");
        box.integer(0).integer(0).number(static_cast<float>(sheet.w)).number(static_cast<float>(sheet.h));
      }
      {
        auto resources = dict.dict("Resources");
        auto objects = resources.dict("XObject");
        objects.ref("P", found->second.image);
      }
      dict.ref("Contents", found->second.content);
    }
    kids.push_back(page);
    if (!pdf.ok()) return failed(i + 1);
  }
  {
    auto pages = pdf.object(tree);
    pages.name("Type", "Pages");
    {
      auto list = pages.array("Kids");
      for (const udf_pdf::Ref kid : kids) list.ref(kid);
    }
    pages.integer("Count", static_cast<std::int64_t>(kids.size()));
  }
  pdf.object(catalog).name("Type", "Catalog").ref("Pages", tree);
  const auto size = pdf.finish(catalog);
  if (!size) return failed(job.size());
  return base::Unit{};
}

base::Status<> print_pages_to_file(const layout::LayoutResult& layout, const snapshot::fontset::FontSet& fonts,
                                   std::span<const std::uint32_t> job, bool grayscale, std::uint32_t scale_pct,
                                   Sheet sheet, std::string_view path, const Progress& progress) {
  namespace fs = std::filesystem;
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    return base::Err{std::string("çıktı dosyası yolu geçersiz")};
  }
  const fs::path target(path);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + target.filename().string() + ".tavrin_tmp.XXXXXX")).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return base::Err{"dosya yazılamadı: " + errno_text(errno)};
  const std::string temporary = pattern;
  const auto give_up = [&](std::string why) -> base::Status<> {
    ::close(fd);
    ::unlink(temporary.c_str());
    return base::Err{std::move(why)};
  };
  FdSink sink(fd);
  if (auto done = print_pages(layout, fonts, job, grayscale, scale_pct, sheet, sink, progress); !done) {
    return give_up(std::move(done).error());
  }
  if (::fsync(fd) != 0) return give_up("dosya yazılamadı: " + errno_text(errno));
  if (::fchmod(fd, new_file_mode()) != 0) return give_up("dosya yazılamadı: " + errno_text(errno));
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temporary.c_str());
    return base::Err{"dosya yazılamadı: " + errno_text(err)};
  }
  // One rename replaces the old output whole; before it, the old file is
  // untouched.
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temporary.c_str());
    return base::Err{"çıktı dosyası taşınamadı: " + errno_text(err)};
  }
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return base::Unit{};
}

base::Status<> print_with_settings(const PrintSettings& settings, const snapshot::fontset::FontSet& system_fonts,
                                   const Progress& progress) {
  const std::vector<std::uint8_t> bytes = TRY(process_document_stash().copy());
  const snapshot::OutputLoad load = TRY(snapshot::load_and_layout(bytes, system_fonts));
  const std::vector<std::uint32_t> job =
      TRY(job_page_list(load.layout.pages.size(), settings.pages, settings.copies, settings.collate));
  if (settings.printer == kPdfPrinterName || settings.out_path.has_value()) {
    if (!settings.out_path.has_value() || settings.out_path->empty()) {
      return base::Err{std::string("çıktı dosyası seçilmedi")};
    }
    const KnownPaper* paper = known_paper_by_id(static_cast<std::uint16_t>(settings.paper));
    if (settings.paper > 0xFFFF || paper == nullptr) paper = known_paper_by_id(kPaperA4);
    return print_pages_to_file(load.layout, load.fonts, job, settings.grayscale, settings.scale_pct,
                               sheet_of(paper->w_mm, paper->h_mm, settings.orientation), *settings.out_path,
                               progress);
  }
  return detail::print_to_cups(settings, load.layout, load.fonts, job, progress);
}

base::Status<> print_test_to_pdf(std::string_view path, const snapshot::fontset::FontSet& system_fonts) {
  const std::vector<std::uint8_t> bytes = TRY(process_document_stash().copy());
  const snapshot::OutputLoad load = TRY(snapshot::load_and_layout(bytes, system_fonts));
  if (load.layout.pages.empty()) return base::Err{std::string("sayfa yok")};
  const std::vector<std::uint32_t> job = TRY(job_page_list(load.layout.pages.size(), {}, 1, true));
  const KnownPaper* a4 = known_paper_by_id(kPaperA4);
  return print_pages_to_file(load.layout, load.fonts, job, false, 0, sheet_of(a4->w_mm, a4->h_mm, 1), path, {});
}

}  // namespace tavrin_app::print
