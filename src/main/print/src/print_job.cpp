/*
 * Turns the stashed document into printed pages: it lays the document out, plans the job, renders
 * each distinct page as one compressed image, and writes a PDF that draws those images. The PDF
 * goes through a sink, either to CUPS or to a temporary file that is renamed over the target once
 * complete. Worker threads render ahead while the calling thread alone writes the PDF, and the two
 * sides meet in a mutex-guarded row of slots. That meeting depends on both sides going through the
 * distinct pages in the same order.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "bridge/document_stash.h"
#include "print/job_plan.h"
#include "print/printing.h"
#include "print_internal.h"
#include "base/numeric.h"
#include "snapshot/output_load.h"
#include "snapshot/page_render.h"

namespace tavrin_app::print {
namespace {

// One inch is 25.4 mm or 72 points, so 210 mm is about 595.28 points.
constexpr double kPtPerMm = 72.0 / 25.4;

std::string errno_text(int err) { return std::strerror(err); }

// One distinct page of a job: its samples at print resolution, compressed.
struct PageImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> data;  // a zlib stream
  // Stays false until compression succeeds, so a default-made image stands for failure.
  bool ok = false;
};

// Compresses the page's pixels at zlib level 1, as DeviceRGB or, converted
// in the same pass, DeviceGray samples. A 300-dpi page compresses in tens
// of milliseconds at that level, against seconds at the highest. The output
// grows as needed and is cut to its size, so a held page costs only its
// compressed bytes.
bool compress_samples(const snapshot::Canvas& canvas, bool grayscale, std::vector<std::uint8_t>& grey_band,
                      std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (deflateInit(&z, 1) != Z_OK) return false;
  out.resize(std::size_t{1} << 16);
  std::size_t produced = 0;
  // Drains deflate into the output, doubling the buffer when it is full. Without a flush it
  // returns once the input is used up; with Z_FINISH it goes on until the stream's end.
  // Z_BUF_ERROR only means that no progress was possible this round, so it is not fatal.
  const auto pump = [&](int flush) {
    for (;;) {
      if (produced == out.size()) out.resize(out.size() * 2);
      z.next_out = out.data() + produced;
      // zlib counts in uInt while the buffer size is a size_t, so one round offers at most 1 GiB.
      z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
      const uInt room = z.avail_out;
      const int status = deflate(&z, flush);
      produced += room - z.avail_out;
      if (status == Z_STREAM_END) return true;
      if (status != Z_OK && status != Z_BUF_ERROR) return false;
      if (flush == Z_NO_FLUSH && z.avail_in == 0) return true;
    }
  };
  const std::span<const std::uint8_t> rgb = canvas.pixels();
  const std::size_t row_bytes = std::size_t{canvas.width()} * 3;
  constexpr std::size_t kBandRows = 64;
  bool fine = true;
  // Feeding 64 rows at a time keeps the grey scratch buffer small and the input count far inside
  // uInt. The last band may be shorter: 3508 rows make 54 full bands and one of 52.
  for (std::size_t row = 0; fine && row < canvas.height(); row += kBandRows) {
    const std::size_t rows = std::min<std::size_t>(kBandRows, canvas.height() - row);
    const std::uint8_t* band = rgb.data() + row * row_bytes;
    std::size_t band_bytes = rows * row_bytes;
    if (grayscale) {
      grey_band.resize(rows * canvas.width());
      for (std::size_t i = 0; i < grey_band.size(); ++i) {
        grey_band[i] = grey_of(band[3 * i], band[3 * i + 1], band[3 * i + 2]);
      }
      band = grey_band.data();
      band_bytes = grey_band.size();
    }
    // The cast is for zlib's non-const input pointer; deflate only reads from it.
    z.next_in = const_cast<Bytef*>(band);
    z.avail_in = static_cast<uInt>(band_bytes);
    fine = pump(Z_NO_FLUSH);
  }
  fine = fine && pump(Z_FINISH);
  deflateEnd(&z);
  if (!fine) return false;
  out.resize(produced);
  out.shrink_to_fit();
  return true;
}

// Renders and compresses one page with the caller's glyph cache and canvas.
PageImage make_page_image(const layout::LayoutResult& layout, const snapshot::fontset::FontSet& fonts,
                          std::uint32_t index, bool grayscale, snapshot::GlyphCache& glyphs,
                          snapshot::Canvas& canvas, std::vector<std::uint8_t>& grey_band) {
  PageImage image;
  try {
    // Saturates rather than wraps, so a huge row count cannot turn negative.
    const std::int32_t rows = base::saturate_cast<std::int32_t>(snapshot::page_rows(layout, kPrintScale));
    snapshot::render_page_region_into(canvas, layout.pages[index], layout, fonts, kPrintScale, glyphs, 0, rows);
    image.width = canvas.width();
    image.height = canvas.height();
    image.ok = compress_samples(canvas, grayscale, grey_band, image.data);
  } catch (const std::bad_alloc&) {
    image = PageImage{};
  }
  return image;
}

// The distinct pages of a job, rendered and compressed ahead of the writer
// by a few threads, each with its own glyph cache and canvas. The writer
// takes them in order; the threads run at most `window` pages ahead of it,
// so the job holds a bounded number of compressed pages (and one canvas a
// thread) however long it is. With one thread the pages are made by the
// writer itself when it takes them.
class PageMaker {
 public:
  // The layout and the fonts are kept by reference and must outlive this object. Starting fewer
  // than two threads is pointless here, since the writer can do that work itself in take.
  PageMaker(const layout::LayoutResult& layout, const snapshot::fontset::FontSet& fonts,
            std::vector<std::uint32_t> pages, bool grayscale, unsigned threads)
      : layout_(layout), fonts_(fonts), pages_(std::move(pages)), grayscale_(grayscale), made_(pages_.size()) {
    threads = std::min<std::size_t>(threads, pages_.size());
    // With 4 threads the window is 8: pages 0 to 7 may be started before the first take, and page
    // 8 only after it.
    window_ = 2 * std::size_t{threads};
    if (threads < 2) return;
    try {
      // If not even the first thread starts, workers_ stays empty and take falls back to making
      // the pages itself.
      for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked: those started do the work.
    }
  }

  // Also runs when the writer gives up early. Waiting workers wake and leave; a busy one finishes
  // its current page first, so this can block for about one page.
  ~PageMaker() {
    {
      // Setting the flag under the mutex keeps a worker from missing it between testing its
      // condition and going to sleep.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  PageMaker(const PageMaker&) = delete;
  PageMaker& operator=(const PageMaker&) = delete;

  // The k-th distinct page; pages are taken in order, each once.
  PageImage take(std::size_t k) {
    if (workers_.empty()) return make_page_image(layout_, fonts_, pages_[k], grayscale_, glyphs_, canvas_, grey_band_);
    std::unique_lock lock(mutex_);
    // Waits for this exact page, since later ones may be finished first.
    changed_.wait(lock, [&] { return made_[k].has_value(); });
    PageImage image = std::move(*made_[k]);
    // Emptying the slot and advancing taken_ belong together: one page of memory is released and
    // the window moves on by one.
    made_[k].reset();
    taken_ = k + 1;
    lock.unlock();
    // Workers and writer wait on the same condition variable for different things, so each change
    // wakes all of them.
    changed_.notify_all();
    return image;
  }

 private:
  // Each worker claims the next index under the lock, renders without it, and locks again to store
  // the result. The slow part thus runs in parallel, and no page is made twice.
  void work() {
    snapshot::GlyphCache glyphs;
    snapshot::Canvas canvas(1, 1);
    std::vector<std::uint8_t> grey_band;
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || (next_ < pages_.size() && next_ < taken_ + window_); });
      if (stop_) return;
      const std::size_t k = next_++;
      lock.unlock();
      PageImage image = make_page_image(layout_, fonts_, pages_[k], grayscale_, glyphs, canvas, grey_band);
      lock.lock();
      made_[k] = std::move(image);
      changed_.notify_all();
    }
  }

  const layout::LayoutResult& layout_;
  const snapshot::fontset::FontSet& fonts_;
  const std::vector<std::uint32_t> pages_;
  const bool grayscale_;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Sized once in the constructor from pages_, which must therefore stay declared before it. An
  // empty slot means not made yet or already taken.
  std::vector<std::optional<PageImage>> made_;  // by position in pages_
  std::size_t next_ = 0;                        // the next page a thread takes up
  std::size_t taken_ = 0;                       // pages the writer has taken
  std::size_t window_ = 0;
  bool stop_ = false;
  std::vector<std::thread> workers_;

  // The writer's own, when it makes the pages itself.
  snapshot::GlyphCache glyphs_;
  snapshot::Canvas canvas_{1, 1};
  std::vector<std::uint8_t> grey_band_;
};

// Writes a PDF number with up to four decimals and no needless zeros: 595.2000 becomes 595.2,
// 100.0000 becomes 100, and a tiny negative that rounds to -0.0000 becomes 0.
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
  // Only stores the descriptor; closing it is left to print_pages_to_file, which still has to sync
  // it and set its mode.
  explicit FdSink(int fd) : fd_(fd) {}
  base::Status<> write(udf_pdf::ByteSpan bytes) override {
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      // write may accept fewer bytes than asked, so the loop goes on from where it stopped. A call
      // interrupted by a signal is simply repeated.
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

// mkostemp creates files with mode 0600, so the usual mode has to be restored by hand. A mask of
// 0022 gives 0644, which is also the fallback when the mask cannot be read.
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

// Converts to points. Orientation values above 1 swap the sides, so A4 becomes about 841.89 x
// 595.28; 0 and 1 leave them as given.
Sheet sheet_of(float w_mm, float h_mm, std::uint32_t orientation) {
  Sheet sheet{w_mm * kPtPerMm, h_mm * kPtPerMm};
  if (orientation > 1) std::swap(sheet.w, sheet.h);
  return sheet;
}

unsigned default_render_threads() {
  // hardware_concurrency may return 0 when the count is unknown, and the lower bound turns that
  // into one thread.
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxRenderThreads);
}

// Writes the whole PDF to the sink. Each distinct page is stored once as an image plus a content
// stream, and every repeat adds just a small page object that refers to them, so extra copies cost
// little. On failure, failed_at receives the one-based job position. A thread count of 0 picks the
// default.
base::Status<> print_pages(const layout::LayoutResult& layout, const snapshot::fontset::FontSet& fonts,
                           std::span<const std::uint32_t> job, bool grayscale, std::uint32_t scale_pct, Sheet sheet,
                           udf_pdf::ByteSink& sink, const Progress& progress, std::uint64_t* failed_at,
                           unsigned threads) {
  // The distinct pages in the order the job first prints them.
  std::vector<std::uint32_t> distinct;
  {
    std::unordered_set<std::uint32_t> seen;
    for (const std::uint32_t index : job) {
      // The same range test guards the main loop below. Both must agree, or the positions passed
      // to take would no longer match.
      if (index < layout.pages.size() && seen.insert(index).second) distinct.push_back(index);
    }
  }
  PageMaker maker(layout, fonts, distinct, grayscale, threads == 0 ? default_render_threads() : threads);

  udf_pdf::Writer pdf(sink);
  pdf.header();
  // The catalog and the page tree get fixed numbers because pages name their parent before the
  // tree is written. For the job 2, 2, 0 the numbering runs: image 3, content 4, pages 5 and 6,
  // image 7, content 8, page 9.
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

  // An error recorded by the PDF writer, such as a full disk, takes precedence over the general
  // text given here.
  const auto failed = [&](std::uint64_t k, std::string why) -> base::Status<> {
    if (failed_at != nullptr) *failed_at = k;
    return base::Err{pdf.error().value_or(std::move(why))};
  };

  for (std::size_t i = 0; i < job.size(); ++i) {
    const std::uint32_t index = job[i];
    if (index >= layout.pages.size()) continue;
    if (progress) progress(i + 1, job.size());
    auto found = written.find(index);
    if (found == written.end()) {
      const Written w{{next}, {next + 1}};
      next += 2;
      // The number of pages written so far is the position of the next distinct page. For the job
      // 2, 2, 0 the first entry takes position 0, the second is found in the map, and the third
      // takes position 1.
      const PageImage made = maker.take(written.size());
      if (!made.ok) return failed(i + 1, "sayfa resmi sıkıştırılamadı");
      {
        auto image = pdf.stream(w.image, made.data);
        image.name("Type", "XObject").name("Subtype", "Image").integer("Width", made.width);
        image.integer("Height", made.height).name("ColorSpace", grayscale ? "DeviceGray" : "DeviceRGB");
        image.integer("BitsPerComponent", 8).name("Filter", "FlateDecode");
        image.finish();
      }
      const Placement at = place_image(made.width, made.height, sheet.w, sheet.h, scale_pct);
      // An image fills the unit square in PDF, so the matrix scales it to the placed width and
      // height and moves its lower left corner to x, y. The q and Q pair confines that change to
      // this drawing.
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
    if (!pdf.ok()) return failed(i + 1, "PDF yazılamadı");
  }
  {
    // Written after all pages because only now are their numbers known; PDF readers find objects
    // through the cross-reference table, so the order is free.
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
  if (!size) return failed(job.size(), "PDF yazılamadı");
  return base::Unit{};
}

// Replaces the target only after the new PDF is complete and synced. An error reported before the
// rename removes the temporary file and leaves an existing target as it was.
base::Status<> print_pages_to_file(const layout::LayoutResult& layout, const snapshot::fontset::FontSet& fonts,
                                   std::span<const std::uint32_t> job, bool grayscale, std::uint32_t scale_pct,
                                   Sheet sheet, std::string_view path, const Progress& progress) {
  namespace fs = std::filesystem;
  // The path goes to system calls as a C string, which an embedded NUL would cut short.
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    return base::Err{std::string("çıktı dosyası yolu geçersiz")};
  }
  const fs::path target(path);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary file sits in the target's own folder because rename cannot cross file systems.
  std::string pattern = (folder / ("." + target.filename().string() + ".tavrin_tmp.XXXXXX")).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return base::Err{"dosya yazılamadı: " + errno_text(errno)};
  // mkostemp has replaced the X characters in place, so this is the real name.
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
  // Synced before the rename, so that after a crash the target name does not point to data that
  // never reached the disk. The error text is built before give_up runs, since its close and
  // unlink may change errno.
  if (::fsync(fd) != 0) return give_up("dosya yazılamadı: " + errno_text(errno));
  if (::fchmod(fd, new_file_mode()) != 0) return give_up("dosya yazılamadı: " + errno_text(errno));
  // give_up is not used here because the descriptor must not be closed a second time.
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
  // Syncing the folder makes the rename itself durable. It is best effort: the file is already in
  // place, so a failure here is ignored.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return base::Unit{};
}

// Lays out a copy of the stashed document afresh for each print. A set output path or the PDF
// printer's name leads to a file, anything else to CUPS. The load stays alive until printing ends,
// because the page maker refers to its layout and fonts.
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
    // The range test catches ids that the narrowing cast would wrap: 65547 becomes 11 and would
    // otherwise select A5. Such ids, like unknown ones, fall back to A4.
    if (settings.paper > 0xFFFF || paper == nullptr) paper = known_paper_by_id(kPaperA4);
    return print_pages_to_file(load.layout, load.fonts, job, settings.grayscale, settings.scale_pct,
                               sheet_of(paper->w_mm, paper->h_mm, settings.orientation), *settings.out_path,
                               progress);
  }
  return detail::print_to_cups(settings, load.layout, load.fonts, job, progress);
}

// Prints every page once, in colour, fitted to portrait A4, with no progress reports.
base::Status<> print_test_to_pdf(std::string_view path, const snapshot::fontset::FontSet& system_fonts) {
  const std::vector<std::uint8_t> bytes = TRY(process_document_stash().copy());
  const snapshot::OutputLoad load = TRY(snapshot::load_and_layout(bytes, system_fonts));
  if (load.layout.pages.empty()) return base::Err{std::string("sayfa yok")};
  const std::vector<std::uint32_t> job = TRY(job_page_list(load.layout.pages.size(), {}, 1, true));
  const KnownPaper* a4 = known_paper_by_id(kPaperA4);
  return print_pages_to_file(load.layout, load.fonts, job, false, 0, sheet_of(a4->w_mm, a4->h_mm, 1), path, {});
}

}  // namespace tavrin_app::print
