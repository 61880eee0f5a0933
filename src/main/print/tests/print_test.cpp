// Printing: the job's page list, the paper map and placement as tables, the
// PDF job written to a file (read back with qpdf and poppler), and the CUPS
// calls with no server answering.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/dispatcher.h"
#include "bridge/document_stash.h"
#include "print/job_plan.h"
#include "print/print_commands.h"
#include "print/printers.h"
#include "print/printing.h"
#include "snapshot/output_load.h"
#include "snapshot/page_render.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

namespace {

namespace fs = std::filesystem;
namespace print = tavrin_app::print;

// The first call sets the two environment variables and then builds the set; later calls return
// the same object. The CUPS address is a side effect of this function, so a test that reaches CUPS
// has to have called it first.
const snapshot::fontset::FontSet& fonts() {
  static const snapshot::fontset::FontSet set = [] {
    ::setenv("TAVRIN_FONT_DIRS", "/usr/share/fonts/truetype", 1);
    // Nothing listens on port 1: the CUPS calls meet no server.
    ::setenv("CUPS_SERVER", "127.0.0.1:1", 1);
    auto built = snapshot::fontset::FontSet::system();
    // Without fonts no document can be laid out, so the whole program ends here rather than
    // failing test by test.
    if (!built) std::abort();
    return std::move(built).value();
  }();
  return set;
}

// An A4 document of three pages or so.
const std::vector<std::uint8_t>& udf_bytes() {
  // Generated once and kept, so a test can print these bytes and lay them out again on its own,
  // and the page counts and pixels of the two can be compared.
  static const std::vector<std::uint8_t> bytes = [] {
    udf_model::testing::GeneratorOptions options;
    options.body_chars = 6000;
    options.page_setup = false;
    return udf_io::write::write_udf(udf_model::testing::generate_document(options)).value();
  }();
  return bytes;
}

// The process id keeps two runs at the same time out of each other's files. The folder is made
// when missing and left alone when there, so any test may call this at any point.
fs::path scratch_dir() {
  const fs::path dir = fs::temp_directory_path() / ("tavrin-print-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// Runs the command through the shell and returns its standard output. The exit status is dropped
// and a pipe that can't be opened gives an empty string, so callers judge by the text; those that
// need the error stream add 2>&1. Paths go in single quotes.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// A file that can't be opened reads as an empty string, the same as an empty file, so a comparison
// with expected text fails instead of throwing.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shell's own lookup decides: command -v exits with 0 when the tool is on the PATH.
bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search goes on one character after the last hit, so overlapping matches count: "aa" is
  // found twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The scratch folder goes when the program ends.
class ScratchCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing; a folder left behind doesn't
    // fail the run.
    std::error_code ignored;
    fs::remove_all(scratch_dir(), ignored);
  }
};
// The initialiser runs before main, which is early enough for the environment to be registered
// before the tests start. GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

// The document stash is one object for the whole process. Clearing it before and after each test
// keeps a document stashed by one test from answering for another, and gives the tests of the
// empty stash their starting point.
class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Called for its side effect: CUPS_SERVER must point at the dead port before the test body
    // makes a CUPS call.
    fonts();
    tavrin_app::process_document_stash().clear();
  }
  void TearDown() override { tavrin_app::process_document_stash().clear(); }
};

// ---- the job's page list --------------------------------------------------------

TEST(JobPageList, SelectionCopiesAndCollation) {
  struct Case {
    std::uint64_t page_count;
    std::vector<std::uint32_t> pages;
    std::uint32_t copies;
    bool collate;
    std::vector<std::uint32_t> job;  // 0-based
  };
  // The selection is 1-based and keeps its order and repeats: {2, 1, 2} becomes 1 0 1. Collated,
  // the whole run is repeated for each copy; otherwise each entry is repeated on the spot, 1 1 0 0
  // 1 1. An empty selection means every page, page 9 of 3 is dropped, and 0 copies count as one.
  const Case cases[] = {
      {3, {2, 1, 2}, 2, true, {1, 0, 1, 1, 0, 1}},
      {3, {2, 1, 2}, 2, false, {1, 1, 0, 0, 1, 1}},
      {3, {}, 1, true, {0, 1, 2}},
      {3, {9, 2}, 1, true, {1}},
      {2, {1}, 0, true, {0}},
      {2, {1, 2}, 3, false, {0, 0, 0, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    const auto job = print::job_page_list(c.page_count, c.pages, c.copies, c.collate);
    ASSERT_TRUE(job) << job.error();
    EXPECT_EQ(*job, c.job);
  }
  // 150 copies are cut to 99 rather than refused, so one page gives 99 entries.
  EXPECT_EQ(print::job_page_list(1, std::vector<std::uint32_t>{1}, 150, true)->size(), 99u);
}

TEST(JobPageList, Refusals) {
  EXPECT_EQ(print::job_page_list(0, {}, 1, true).error(), "yazdırılacak sayfa yok");
  // A selection with nothing valid in it is an error and doesn't fall back to every page, as an
  // empty selection does. Both ends are tried: 0 lies below the first page and 9 above the last.
  EXPECT_EQ(print::job_page_list(3, std::vector<std::uint32_t>{0, 9}, 1, true).error(), "geçerli sayfa seçimi yok");
  // 2,000 pages × 99 copies is past the cap; the count does not wrap.
  EXPECT_EQ(print::job_page_list(2000, {}, 99, true).error(), "yazdırma işi çok uzun");
  // The cap counts entries of the job, not distinct pages: page 1 listed 1,100 times is refused at
  // 99 copies (108,900 entries) and accepted at 90 (99,000).
  const std::vector<std::uint32_t> many(1100, 1);
  EXPECT_EQ(print::job_page_list(1, many, 99, false).error(), "yazdırma işi çok uzun");
  EXPECT_EQ(print::job_page_list(1, many, 90, false)->size(), 99'000u);
}

// ---- papers, grey and placement ------------------------------------------------------

TEST(PaperMap, ByNameElseBySize) {
  struct Case {
    const char* pwg;
    float w, h;
    int id;  // -1: not a known paper
  };
  // The name is enough when it is known: the A5 row has no size at all. Otherwise the size in
  // millimetres decides, in either orientation. 210.8 × 296.2 is 0.8 off on both sides and still
  // A4, while 212 × 297 is 2 off and matches nothing.
  const Case cases[] = {
      {"iso_a4_210x297mm", 210, 297, 9},
      {"custom_a4ish", 210.8f, 296.2f, 9},       // within 1 mm
      {"", 297, 210, 9},                         // landscape
      {"iso_a5_148x210mm", 0, 0, 11},
      {"na_letter_8.5x11in", 215.9f, 279.4f, 1},
      {"na_legal_8.5x14in", 215.9f, 355.6f, 5},
      {"", 104.8f, 241.3f, 20},                  // envelope #10 by size
      {"iso_dl_110x220mm", 110, 220, 27},
      {"jis_b5_182x257mm", 182, 257, 13},
      {"om_photo_100x150mm", 100, 150, -1},
      {"", 212, 297, -1},                        // 2 mm off
  };
  for (const Case& c : cases) {
    // A null result is turned into -1 so that papers without a match fit into the same table.
    const print::KnownPaper* paper = print::known_paper_for(c.pwg, c.w, c.h);
    EXPECT_EQ(paper == nullptr ? -1 : paper->id, c.id) << c.pwg << " " << c.w << "x" << c.h;
  }
  // Every id maps back to the paper that has it.
  for (const print::KnownPaper& paper : print::known_papers()) {
    // Comparing addresses asks for more than equal ids: the lookup has to return the table's own
    // entry, and two papers sharing an id would fail for the second one.
    EXPECT_EQ(print::known_paper_by_id(paper.id), &paper);
  }
  // The id 256 is no known paper; the CUPS test below meets it on a 100 × 150 mm paper that has no
  // entry in the table.
  EXPECT_EQ(print::known_paper_by_id(256), nullptr);
}

TEST(Placement, GreyFitPercentAndLandscape) {
  // The values agree with weights of 0.299, 0.587 and 0.114 cut down to a whole number: green is
  // 149.685 and gives 149, not 150. The three results add up to 254 while white gives 255, so the
  // cut has to come after the sum.
  EXPECT_EQ(print::grey_of(255, 0, 0), 76);
  EXPECT_EQ(print::grey_of(0, 255, 0), 149);
  EXPECT_EQ(print::grey_of(0, 0, 255), 29);
  EXPECT_EQ(print::grey_of(255, 255, 255), 255);

  // Sheets are in points, 72 to the inch of 25.4 mm: 210 × 72 / 25.4 = 595.28. The third argument
  // is the orientation; 7 swaps the sides, while 0 is taken as portrait like 1.
  const print::Sheet a4 = print::sheet_of(210, 297, 1);
  EXPECT_NEAR(a4.w, 595.28, 0.01);
  EXPECT_NEAR(a4.h, 841.89, 0.01);
  const print::Sheet landscape = print::sheet_of(210, 297, 7);
  EXPECT_NEAR(landscape.w, 841.89, 0.01);
  EXPECT_NEAR(print::sheet_of(210, 297, 0).w, 595.28, 0.01);

  // An A4 page image (2481 × 3508) at 100 %: true size, centred.
  const print::Placement full = print::place_image(2481, 3508, a4.w, a4.h, 100);
  // At 300 pixels to the inch 2481 pixels are 2481 × 72 / 300 = 595.44 points. That is 0.16 more
  // than the sheet, so x comes out near -0.08: at a fixed percentage the image is centred even
  // when it sticks out, and not shrunk.
  EXPECT_NEAR(full.w, 595.44, 0.01);
  EXPECT_NEAR(full.h, 841.92, 0.01);
  EXPECT_NEAR(full.x, (a4.w - full.w) / 2, 1e-9);
  // 50 % on the same sheet.
  const print::Placement half = print::place_image(2481, 3508, a4.w, a4.h, 50);
  EXPECT_NEAR(half.w, 297.72, 0.01);
  // Half of 595.44 is 297.72, which leaves (595.28 - 297.72) / 2 = 148.78 on either side.
  EXPECT_NEAR(half.x, (a4.w - 297.72) / 2, 0.01);
  EXPECT_NEAR(half.y, (a4.h - 420.96) / 2, 0.01);
  // Fit: a landscape image on a portrait sheet is as wide as the sheet and
  // centred vertically.
  const print::Placement fit = print::place_image(3508, 2481, a4.w, a4.h, 0);
  // A scale of 0 asks for the fit. The width is the tighter side here, so the image becomes 595.28
  // wide and 595.28 × 2481 / 3508 = 421.0 high, with about 210.4 left above and below.
  EXPECT_NEAR(fit.w, a4.w, 1e-6);
  EXPECT_NEAR(fit.x, 0, 1e-6);
  EXPECT_NEAR(fit.h, a4.w * 2481 / 3508, 1e-6);
  EXPECT_NEAR(fit.y, (a4.h - fit.h) / 2, 1e-6);
}

// ---- printers -------------------------------------------------------------------

TEST_F(PrintTest, NoServerListsThePdfPrinterAlone) {
  // A server that can't be reached is not an error for the list: the built-in PDF printer remains,
  // and the default stays empty because no queue exists to be it.
  const print::PrinterList list = print::list_printers();
  ASSERT_EQ(list.printers.size(), 1u);
  EXPECT_EQ(list.printers[0].name, "PDF olarak kaydet");
  EXPECT_TRUE(list.printers[0].prompt);
  EXPECT_EQ(list.default_printer, "");
  // Compared as whole text, so the order of the keys and the missing spaces are held fixed too.
  EXPECT_EQ(print::to_json(list), R"({"printers":[{"name":"PDF olarak kaydet","prompt":true}],"default":""})");

  EXPECT_EQ(print::printer_caps("yok").error(), "yazıcı kağıt listesi alınamadı");
  // The PDF printer's papers and features come without a server, while an ordinary name fails just
  // above.
  const auto caps = print::printer_caps("PDF olarak kaydet");
  ASSERT_TRUE(caps);
  EXPECT_EQ(caps->default_paper, 9);
  ASSERT_FALSE(caps->papers.empty());
  EXPECT_EQ(caps->papers[0].id, 9);
  const std::string json = print::to_json(*caps);
  // rfind with position 0 matches at the very start or not at all, so this is a test for a prefix.
  // The same form is used below for errors whose tail isn't held fixed.
  EXPECT_EQ(json.rfind(R"({"papers":[{"id":9,"name":"A4","w":210.0,"h":297.0},)", 0), 0u) << json;
  EXPECT_NE(json.find(R"("duplex":false,"color":true,"default_paper":9})"), std::string::npos) << json;

  // The stash has to be filled first: an empty one is answered before the printer's name is looked
  // at, and the error expected below would not be reached.
  tavrin_app::process_document_stash().replace(udf_bytes());
  print::PrintSettings settings;
  settings.printer = "yok";
  const auto sent = print::print_with_settings(settings, fonts(), {});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().rfind("yazıcı açılamadı: ", 0), 0u) << sent.error();
}

// ---- the job into a file -------------------------------------------------------------

TEST_F(PrintTest, PdfPrinterWritesTheJob) {
  // The job gets a folder of its own so that counting its entries afterwards shows whether a
  // temporary file stayed behind.
  const fs::path dir = scratch_dir() / "job";
  fs::create_directories(dir);
  const fs::path target = dir / "çıktı.pdf";
  { std::ofstream(target) << "eski"; }
  tavrin_app::process_document_stash().replace(udf_bytes());
  print::PrintSettings settings;
  settings.printer = "PDF olarak kaydet";
  // Two uncollated copies of 2, 1, 2 make the sheets 2 2 1 1 2 2, six in all from two distinct
  // pages.
  settings.pages = {2, 1, 2};
  settings.copies = 2;
  settings.collate = false;
  settings.grayscale = true;
  settings.out_path = target.string();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  const auto done =
      print::print_with_settings(settings, fonts(), [&](std::uint64_t n, std::uint64_t t) { progress.emplace_back(n, t); });
  ASSERT_TRUE(done) << done.error();
  ASSERT_EQ(progress.size(), 6u);
  // Progress comes once per sheet, repeats included, counting from 1 with the same total each
  // time: (1, 6) up to (6, 6).
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(progress[i], std::make_pair(std::uint64_t{i + 1}, std::uint64_t{6}));
  // The old file was replaced whole and nothing else is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // The checks above need no tools, so they count even where this skips the rest.
  if (!have("qpdf") || !have("pdfimages")) GTEST_SKIP() << "qpdf/poppler-utils missing";
  const std::string quoted = "'" + target.string() + "'";
  EXPECT_NE(run("qpdf --check " + quoted + " 2>&1").find("No syntax or stream encoding errors"), std::string::npos);
  EXPECT_EQ(run("qpdf --show-npages " + quoted), "6\n");
  // Two distinct pages, two images; each page's image is one of them, in the
  // job's order 2 2 1 1 2 2.
  const std::string images = run("pdfimages -list " + quoted);
  const auto load = snapshot::load_and_layout(udf_bytes(), fonts());
  ASSERT_TRUE(load);
  EXPECT_EQ(count_of(images, "gray"), 6u) << images;
  // The awk part drops the two header lines and keeps column 11, the object number of the image
  // each page uses. Equal numbers on two pages mean that the image is stored once and shared,
  // which keeps repeated pages from growing the file.
  const std::string objects = run("pdfimages -list " + quoted + " | awk 'NR>2 {print $11}' | tr '\\n' ' '");
  std::istringstream ids(objects);
  std::vector<std::string> object_of_page{std::istream_iterator<std::string>(ids), {}};
  ASSERT_EQ(object_of_page.size(), 6u) << objects;
  EXPECT_EQ(object_of_page[0], object_of_page[1]);
  EXPECT_EQ(object_of_page[2], object_of_page[3]);
  EXPECT_EQ(object_of_page[0], object_of_page[5]);
  EXPECT_NE(object_of_page[0], object_of_page[2]);
  // The two spaces come from the column alignment of pdfimages and fit a height of four digits,
  // such as 3508. A scale giving another number of digits would need another separator here.
  EXPECT_EQ(count_of(images, std::to_string(snapshot::page_columns(load->layout, print::kPrintScale)) + "  " +
                                std::to_string(snapshot::page_rows(load->layout, print::kPrintScale))),
            6u)
      << images;

  // The grey samples are our render converted, pixel for pixel: page 1.
  const fs::path out = dir.parent_path() / "img";
  // Sheet 3 is the first in the order 2 2 1 1 2 2 that shows page 1 of the document. The image
  // goes beside the job's folder, whose entries were counted above.
  run("pdfimages -f 3 -l 3 " + quoted + " '" + out.string() + "'");
  // poppler writes the grey samples as a PPM of three equal channels.
  std::ifstream pgm(out.string() + "-000.ppm", std::ios::binary);
  std::string magic;
  std::uint32_t w = 0, h = 0, max = 0;
  pgm >> magic >> w >> h >> max;
  // Exactly one whitespace byte separates the header from the samples. Skipping more would eat
  // samples whose value happens to be that of a space or a newline.
  pgm.get();
  std::vector<std::uint8_t> got;
  // The stream buffer iterator hands over raw bytes, where >> would skip those that look like
  // whitespace. For P6 one byte is kept and three are stepped over, so one value per pixel
  // remains; for other formats each byte is kept.
  for (std::istreambuf_iterator<char> at(pgm), end; at != end;) {
    got.push_back(static_cast<std::uint8_t>(*at));
    for (int skip = 0; skip < (magic == "P6" ? 3 : 1) && at != end; ++skip) ++at;
  }
  snapshot::GlyphCache glyphs;
  // The region runs from row 0 to the last row of the page, at the scale the job prints with, so
  // the canvas has the size of the image in the file.
  const snapshot::Canvas canvas = snapshot::render_page_region(
      load->layout.pages[0], load->layout, load->fonts, print::kPrintScale, glyphs, 0,
      static_cast<std::int32_t>(snapshot::page_rows(load->layout, print::kPrintScale)));
  ASSERT_EQ(w, canvas.width());
  ASSERT_EQ(h, canvas.height());
  // This must hold before the loop below, which indexes the canvas by the number of samples read,
  // three channels to a pixel.
  ASSERT_EQ(got.size(), std::size_t{w} * h);
  std::size_t differing = 0;
  const auto rgb = canvas.pixels();
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Adds 1 for every pixel that differs. One total at the end replaces what could be millions of
    // separate failures.
    differing += got[i] != print::grey_of(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  }
  EXPECT_EQ(differing, 0u);
}

// A sink that keeps what it gets and fails once it has taken `limit` bytes.
class FailingSink final : public udf_pdf::ByteSink {
 public:
  explicit FailingSink(std::size_t limit) : limit_(limit) {}
  base::Status<> write(udf_pdf::ByteSpan bytes) override {
    // A write that would pass the limit is refused whole and its bytes aren't counted. Reaching
    // the limit exactly is still accepted.
    if (taken_ + bytes.size() > limit_) return base::Err{std::string("disk dolu")};
    taken_ += bytes.size();
    return base::Unit{};
  }

 private:
  std::size_t limit_;
  std::size_t taken_ = 0;
};

// More distinct pages than the render threads run ahead of the writer, so
// the threads wait for it; repeats and pages past the end in the job.
TEST_F(PrintTest, ThreadedJobWritesTheSameFileAndStopsOnAFailure) {
  udf_model::testing::GeneratorOptions options;
  options.body_chars = 14000;
  options.page_setup = false;
  const std::vector<std::uint8_t> bytes =
      udf_io::write::write_udf(udf_model::testing::generate_document(options)).value();
  const auto load = snapshot::load_and_layout(bytes, fonts());
  ASSERT_TRUE(load) << load.error();
  const std::uint32_t count = static_cast<std::uint32_t>(load->layout.pages.size());
  // The job below names page index 3, and with two threads the render threads have to run into
  // their limit of four pages ahead, so a shorter document would leave that wait untested.
  ASSERT_GE(count, 5u);
  std::vector<std::uint32_t> job;
  // The test comes before the decrement, so the body sees count - 1 down to 0 and the unsigned
  // index never wraps inside it.
  for (std::uint32_t i = count; i-- > 0;) job.push_back(i);
  // With five pages the job becomes 4 3 0 10 3 2 1 0: page 0 early and again at the end, index 10
  // past the end, and page 3 repeated after a gap.
  job.insert(job.begin() + 2, {0, count + 5, 3});
  const print::Sheet a4 = print::sheet_of(210, 297, 1);

  for (const bool grey : {true, false}) {
    SCOPED_TRACE(grey ? "grey" : "colour");
    udf_pdf::VectorSink alone;
    std::vector<std::uint64_t> progress;
    // The last argument is the number of threads; one thread gives the reference bytes that the
    // threaded run is held to.
    const auto one = print::print_pages(load->layout, load->fonts, job, grey, 0, a4, alone,
                                        [&](std::uint64_t n, std::uint64_t) { progress.push_back(n); }, nullptr, 1);
    ASSERT_TRUE(one) << one.error();
    // Every entry but the one past the end.
    EXPECT_EQ(progress.size(), job.size() - 1);
    // Two threads run at most four pages ahead; four threads at once.
    const unsigned threads = grey ? 2 : 4;
    udf_pdf::VectorSink together;
    const auto many = print::print_pages(load->layout, load->fonts, job, grey, 0, a4, together, {}, nullptr, threads);
    ASSERT_TRUE(many) << many.error();
    // Equal to the byte, so neither the order nor the numbering in the file may depend on which
    // thread finishes its page first.
    EXPECT_TRUE(together.bytes() == alone.bytes()) << threads << " threads";
    // Colour is tested for equal bytes alone; the checks with qpdf and the failing sink run once,
    // in the grey round.
    if (!grey) break;
    // The file as the single-threaded job wrote it is whole.
    const fs::path file = scratch_dir() / "threads.pdf";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // qpdf opens the file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(alone.bytes().data()), static_cast<std::streamsize>(alone.bytes().size()));
    if (have("qpdf")) {
      EXPECT_NE(run("qpdf --check '" + file.string() + "' 2>&1").find("No syntax or stream encoding errors"),
                std::string::npos);
      EXPECT_EQ(run("qpdf --show-npages '" + file.string() + "'"), std::to_string(job.size() - 1) + "\n");
    }

    // A sink that fails part way: the job answers its error and the entry
    // it was at, and the threads stop rather than render the rest.
    FailingSink failing(alone.bytes().size() / 3);
    std::uint64_t failed_at = 0;
    const auto cut = print::print_pages(load->layout, load->fonts, job, grey, 0, a4, failing, {}, &failed_at, 2);
    ASSERT_FALSE(cut);
    // The sink's own message is kept behind the job's prefix, so the cause reaches the caller.
    EXPECT_EQ(cut.error(), "PDF yazılamadı: disk dolu");
    // A third of the bytes ends somewhere after the first entry and before the last. The exact
    // entry depends on how large each page's image is, so only the bounds are checked.
    EXPECT_GT(failed_at, 1u);
    EXPECT_LT(failed_at, job.size());
  }
}

TEST_F(PrintTest, FileOutputFailuresLeaveTheOldFileAndNoTemporary) {
  tavrin_app::process_document_stash().replace(udf_bytes());
  const fs::path dir = scratch_dir() / "fail";
  fs::create_directories(dir / "hedef.pdf");  // a folder in the target's place
  { std::ofstream(dir / "hedef.pdf" / "içinde") << "kalır"; }
  print::PrintSettings settings;
  settings.printer = "PDF olarak kaydet";
  settings.pages = {1};
  settings.out_path = (dir / "hedef.pdf").string();
  // A file can't be renamed over a folder, so this job gets through its writing and fails at the
  // last step, the move into place.
  const auto renamed = print::print_with_settings(settings, fonts(), {});
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().rfind("çıktı dosyası taşınamadı: ", 0), 0u) << renamed.error();
  EXPECT_TRUE(fs::is_directory(dir / "hedef.pdf"));
  EXPECT_TRUE(fs::exists(dir / "hedef.pdf" / "içinde"));
  // The folder standing in for the target is the one entry left, so the finished temporary file
  // was removed after the failed move.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // The parent folder doesn't exist and isn't created for the caller: the job fails when it makes
  // its file, with another error than the failed move.
  settings.out_path = (dir / "yok" / "a.pdf").string();
  const auto no_folder = print::print_with_settings(settings, fonts(), {});
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().rfind("dosya yazılamadı: ", 0), 0u) << no_folder.error();

  // A folder where no file can be made, whose old file stays as it was.
  const std::string version = read_file("/proc/version");
  settings.out_path = "/proc/version";
  const auto unwritable = print::print_with_settings(settings, fonts(), {});
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().rfind("dosya yazılamadı: ", 0), 0u) << unwritable.error();
  EXPECT_EQ(read_file("/proc/version"), version);
  // The PDF printer has no default target, so a missing path is an error of its own.
  settings.out_path.reset();
  EXPECT_EQ(print::print_with_settings(settings, fonts(), {}).error(), "çıktı dosyası seçilmedi");
  settings.pages = {0, 99};
  settings.out_path = (dir / "b.pdf").string();
  EXPECT_EQ(print::print_with_settings(settings, fonts(), {}).error(), "geçerli sayfa seçimi yok");
  // A job refused for its page selection leaves no file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(dir / "b.pdf"));
}

TEST_F(PrintTest, TestPrintToPdf) {
  const fs::path target = scratch_dir() / "test.pdf";
  // The stash is still empty from SetUp, so the call is answered before anything is created at the
  // target.
  EXPECT_EQ(print::print_test_to_pdf(target.string(), fonts()).error(), tavrin_app::kNothingStashed);
  EXPECT_FALSE(fs::exists(target));
  // Two bytes that are no document get past the check for an empty stash and fail in the parser,
  // whose error is passed on with its prefix.
  tavrin_app::process_document_stash().replace(std::vector<std::uint8_t>{'x', 'y'});
  EXPECT_EQ(print::print_test_to_pdf(target.string(), fonts()).error().rfind("UDF parse: ", 0), 0u);
  tavrin_app::process_document_stash().replace(udf_bytes());
  const auto done = print::print_test_to_pdf(target.string(), fonts());
  ASSERT_TRUE(done) << done.error();
  // The stash is only read.
  EXPECT_TRUE(tavrin_app::process_document_stash().copy());
  if (!have("qpdf")) GTEST_SKIP() << "qpdf missing";
  const auto load = snapshot::load_and_layout(udf_bytes(), fonts());
  EXPECT_NE(run("qpdf --check '" + target.string() + "' 2>&1").find("No syntax or stream encoding errors"),
            std::string::npos);
  // The test print takes the whole document, so the expected number of pages comes from a layout
  // made here from the same bytes.
  EXPECT_EQ(run("qpdf --show-npages '" + target.string() + "'"), std::to_string(load->layout.pages.size()) + "\n");
}

// ---- the commands through the bridge -----------------------------------------------

// The dispatcher of the program with the print commands registered; the
// events the bodies send are kept.
class Commands {
 public:
  Commands() {
    print::PrintCommandHooks hooks;
    // The hook hands out a pointer, so the set behind it has to outlive the commands; the
    // function's static does.
    hooks.system_fonts = [] { return &fonts(); };
    // The lock covers events sent from a thread other than the test's own. An event for any window
    // but the one that called gets a mark at its end, so an exact comparison of the text also
    // checks where it went.
    hooks.emit = [this](const tavrin_app::Context& caller, std::string_view event, std::string payload) {
      std::lock_guard lock(mutex_);
      events_.push_back(std::string(event) + " " + payload + (caller.window == &window_ ? "" : " (başka pencere)"));
    };
    EXPECT_TRUE(print::register_print_commands(dispatcher_, std::move(hooks)).ok());
  }

  // The reply to one call made from the window (or from none): the JSON
  // text, or "HATA: " and the error text.
  std::string call(std::string_view name, const nlohmann::json& arguments, bool from_window = true) {
    // The waiting call and the reply's callback both own this state. It therefore stays valid for
    // the callback even when the waiting side wakes up and returns before the callback has
    // finished.
    struct Pending {
      std::mutex mutex;
      std::condition_variable replied;
      std::optional<std::string> answer;
    };
    const auto pending = std::make_shared<Pending>();
    const bool known = dispatcher_.call(
        name, tavrin_app::Body::json(arguments.dump()),
        tavrin_app::Context(std::string(tavrin_app::kAppOrigin), from_window ? &window_ : nullptr),
        [pending](tavrin_app::Reply reply) {
          std::lock_guard lock(pending->mutex);
          pending->answer = reply.is_error() ? "HATA: " + reply.text() : reply.text();
          pending->replied.notify_all();
        });
    EXPECT_TRUE(known) << name;
    // An unknown command never gets a reply, and waiting for one would hang the test.
    if (!known) return {};
    std::unique_lock lock(pending->mutex);
    // The predicate covers a reply that came before the wait began, even from inside the call
    // itself, as well as wake-ups without cause. There is no time limit, so a command that doesn't
    // answer shows as a hanging test.
    pending->replied.wait(lock, [&] { return pending->answer.has_value(); });
    return *pending->answer;
  }

  std::vector<std::string> take_events() {
    std::lock_guard lock(mutex_);
    // Leaves the list empty, so each call returns what was sent since the last one.
    return std::exchange(events_, {});
  }

 private:
  // Its address alone is used, to compare callers; the value is never read.
  int window_ = 0;  // stands for the calling window
  std::mutex mutex_;
  std::vector<std::string> events_;
  // Declared last and so destroyed first: the emit hook it was given uses the mutex and the event
  // list above.
  tavrin_app::Dispatcher dispatcher_;
};

// The print dialog's arguments for the built-in PDF printer.
nlohmann::json dialog_arguments(const fs::path& out) {
  // A complete and valid set, with scale 0 for the fit and orientation 1 for portrait. The tests
  // start from it and change single keys, so an error can be put down to the key that was changed.
  return {{"printer", "PDF olarak kaydet"},
          {"orientation", 1},
          {"paper", 9},
          {"duplex", 0},
          {"grayscale", true},
          {"copies", 1},
          {"collate", true},
          {"scale_pct", 0},
          {"pages", nlohmann::json::array({1})},
          {"out_path", out.string()}};
}

TEST_F(PrintTest, CommandsCheckTheirArgumentsAndAnswerInTurkish) {
  Commands commands;
  const fs::path out = scratch_dir() / "köprü.pdf";
  // Returns the valid arguments with one key replaced, or taken out when the value is the
  // discarded marker.
  const auto with = [&](const char* key, nlohmann::json value) {
    nlohmann::json arguments = dialog_arguments(out);
    if (value.is_discarded()) {
      arguments.erase(key);
    } else {
      arguments[key] = std::move(value);
    }
    return arguments;
  };
  // Null can't be the marker for a missing key, because it is a value under test itself: out_path
  // may be null.
  const nlohmann::json missing(nlohmann::json::value_t::discarded);
  struct Case {
    std::string name;
    nlohmann::json arguments;
    std::string answer;
  };
  const std::string stash_empty = "HATA: " + std::string(tavrin_app::kNothingStashed);
  // The stash is empty throughout this table, so a row that gets an argument error also shows that
  // arguments are checked before the stash. 4294967296 is 2 to the 32nd, one more than a u32
  // holds. The path with a zero byte is built with its length of 10, as the literal would
  // otherwise end at "a.pdf".
  const std::vector<Case> cases = {
      {"list_printers", nlohmann::json::object(),
       R"({"printers":[{"name":"PDF olarak kaydet","prompt":true}],"default":""})"},
      {"printer_caps", {{"printer", "yok"}}, "HATA: yazıcı kağıt listesi alınamadı"},
      {"printer_caps", nlohmann::json::object(),
       "HATA: invalid args `printer` for command `printer_caps`: command printer_caps missing required key printer"},
      {"print_with_settings", with("copies", "iki"),
       "HATA: invalid args `copies` for command `print_with_settings`: invalid type: a string, expected u32"},
      {"print_with_settings", with("copies", 4294967296ull),
       "HATA: invalid args `copies` for command `print_with_settings`: invalid value: integer `4294967296`, "
       "expected u32"},
      {"print_with_settings", with("pages", nlohmann::json::array({1, -2})),
       "HATA: invalid args `pages` for command `print_with_settings`: element 1: invalid value: integer `-2`, "
       "expected u32"},
      {"print_with_settings", with("grayscale", missing),
       "HATA: invalid args `grayscale` for command `print_with_settings`: command print_with_settings missing "
       "required key grayscale"},
      {"print_with_settings", with("out_path", std::string("a.pdf\0.txt", 10)),
       "HATA: invalid args `out_path` for command `print_with_settings`: invalid value: a string containing "
       "U+0000, expected a path"},
      // Well-formed calls meet the empty stash first.
      {"print_with_settings", with("out_path", nullptr), stash_empty},
      {"print_with_settings", dialog_arguments(out), stash_empty},
      {"print_test_to_pdf", {{"path", out.string()}}, stash_empty},
  };
  for (const Case& c : cases) EXPECT_EQ(commands.call(c.name, c.arguments), c.answer) << c.arguments.dump();
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(commands.take_events().empty());

  tavrin_app::process_document_stash().replace(udf_bytes());
  EXPECT_EQ(commands.call("print_with_settings", with("out_path", nullptr)), "HATA: çıktı dosyası seçilmedi");
  EXPECT_EQ(commands.call("print_with_settings", with("pages", nlohmann::json::array({0, 99}))),
            "HATA: geçerli sayfa seçimi yok");
  // The out_path key is left out entirely here, and the call still gets as far as opening the
  // printer: for a queue a missing path is no argument error.
  nlohmann::json to_queue = with("printer", "yok");
  to_queue.erase("out_path");
  EXPECT_EQ(commands.call("print_with_settings", to_queue).rfind("HATA: yazıcı açılamadı: ", 0), 0u);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(commands.take_events().empty());
}

// The numbers of the one "cm" operator of a page's content stream, read
// back with qpdf: a b c d e f.
std::vector<double> placement_of(const fs::path& pdf, std::size_t page) {
  // Parsing is told not to throw, so output that isn't JSON gives a discarded value. That and a
  // page index past the end (it counts from 0) return an empty list, which the caller's check for
  // six numbers catches.
  const nlohmann::json pages =
      nlohmann::json::parse(run("qpdf --json=2 --json-key=pages '" + pdf.string() + "'"), nullptr, false);
  if (pages.is_discarded() || pages["pages"].size() <= page) return {};
  const std::string contents = pages["pages"][page]["contents"][0].get<std::string>();
  // The entry is a reference such as "7 0 R"; the part before the first space is the object number
  // that qpdf wants.
  const std::string object = contents.substr(0, contents.find(' '));
  std::istringstream ops(run("qpdf --show-object=" + object + " --filtered-stream-data '" + pdf.string() + "'"));
  std::vector<double> numbers;
  std::string word;
  while (ops >> word && word != "cm") {
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    // Only words that are numbers to their last character count, so operators before "cm" are
    // passed over. Numbers belonging to an earlier operator would be collected too and make the
    // list longer than six.
    if (end != word.c_str() && *end == '\0') numbers.push_back(value);
  }
  return numbers;
}

TEST_F(PrintTest, CommandsPrintIntoAFileWithTheDialogsRules) {
  if (!have("qpdf") || !have("pdfinfo")) GTEST_SKIP() << "qpdf/poppler-utils missing";
  Commands commands;
  // A landscape document of one page beside the portrait one.
  udf_model::testing::GeneratorOptions options;
  options.body_chars = 300;
  options.page_setup = false;
  udf_model::Document landscape_doc = udf_model::testing::generate_document(options);
  // Set on the model before it is written, so the orientation takes the same way through the file
  // as in a real document.
  landscape_doc.page.orientation = udf_model::PageFormat::kLandscape;
  const std::vector<std::uint8_t> landscape = udf_io::write::write_udf(landscape_doc).value();

  // A4 in points, 210 and 297 × 72 / 25.4. The image at 300 pixels to the inch is slightly larger,
  // 595.44 × 841.92, so at 100 % the expected offsets are small negative numbers.
  const double a4_w = 595.2756, a4_h = 841.8898;
  const double image_w = 2481 * 72.0 / 300, image_h = 3508 * 72.0 / 300;
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>* document;
    std::uint32_t orientation, copies, scale_pct;
    std::vector<std::uint32_t> pages;
    std::size_t sheets;
    double sheet_w, sheet_h;
    std::vector<double> placement;  // w, h, x, y
  };
  // For the portrait page on the landscape sheet the height of 595.28 is the tighter side: the
  // width becomes 595.28 × 2481 / 3508 = 421.0 and x (841.89 - 421.0) / 2 = 210.4. On the portrait
  // sheet the width is tighter and y is about 0.1. The selection {9, 1} loses the 9 and prints one
  // sheet.
  const std::vector<Case> cases = {
      {"100 %, copies 0 print one", &udf_bytes(), 1, 0, 100, {2}, 1, a4_w, a4_h,
       {image_w, image_h, (a4_w - image_w) / 2, (a4_h - image_h) / 2}},
      {"fit, orientation 0 is portrait, 150 copies print 99", &udf_bytes(), 0, 150, 0, {1}, 99, a4_w, a4_h,
       {a4_w, a4_w * 3508 / 2481, 0, (a4_h - a4_w * 3508 / 2481) / 2}},
      {"fit, orientation 7 is landscape: a portrait page as high as the sheet", &udf_bytes(), 7, 1, 0, {9, 1}, 1,
       a4_h, a4_w, {a4_w * 2481 / 3508, a4_w, (a4_h - a4_w * 2481 / 3508) / 2, 0}},
      {"fit, a landscape page on a portrait sheet: as wide as the sheet", &landscape, 1, 1, 0, {}, 1, a4_w, a4_h,
       {a4_w, a4_w * 2481 / 3508, 0, (a4_h - a4_w * 2481 / 3508) / 2}},
  };
  const fs::path out = scratch_dir() / "köprü.pdf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tavrin_app::process_document_stash().replace(*c.document);
    nlohmann::json arguments = dialog_arguments(out);
    arguments["orientation"] = c.orientation;
    arguments["copies"] = c.copies;
    arguments["scale_pct"] = c.scale_pct;
    arguments["pages"] = c.pages;
    // "null" is the reply of a command that succeeded without a result. The checks below read the
    // file, so there is no point in going on without it.
    ASSERT_EQ(commands.call("print_with_settings", arguments), "null");
    std::vector<std::string> events = commands.take_events();
    ASSERT_EQ(events.size(), c.sheets);
    // The total is the number of sheets after the copies are cut to 99, not the number asked for.
    // No mark for another window may follow, so the events went to the caller.
    EXPECT_EQ(events.front(), "tn-print-progress [1," + std::to_string(c.sheets) + "]");
    EXPECT_EQ(events.back(), "tn-print-progress [" + std::to_string(c.sheets) + "," + std::to_string(c.sheets) + "]");
    EXPECT_EQ(run("qpdf --show-npages '" + out.string() + "'"), std::to_string(c.sheets) + "\n");
    // sed leaves the text after "Page size:", such as "595.276 x 841.89 pts"; the string between
    // the two numbers takes up the "x".
    std::istringstream size(run("pdfinfo '" + out.string() + "' | sed -n 's/^Page size: *//p'"));
    double sheet_w = 0, sheet_h = 0;
    std::string by;
    size >> sheet_w >> by >> sheet_h;
    EXPECT_NEAR(sheet_w, c.sheet_w, 0.01);
    EXPECT_NEAR(sheet_h, c.sheet_h, 0.01);
    const std::vector<double> cm = placement_of(out, 0);
    ASSERT_EQ(cm.size(), 6u);
    // In the matrix a b c d e f the image's unit square is scaled by a and d and moved by e and f,
    // which are the width, height, x and y of the table.
    const double got[] = {cm[0], cm[3], cm[4], cm[5]};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.placement[i], 0.01) << i;
  }

  // From no window: no events; print_test_to_pdf sends none either.
  tavrin_app::process_document_stash().replace(udf_bytes());
  EXPECT_EQ(commands.call("print_with_settings", dialog_arguments(out), false), "null");
  EXPECT_EQ(commands.call("print_test_to_pdf", {{"path", out.string()}}), "null");
  EXPECT_TRUE(commands.take_events().empty());
  const auto load = snapshot::load_and_layout(udf_bytes(), fonts());
  // The dialog's job printed one page to this path and the test print came after it, so the full
  // page count shows that the later file replaced the earlier one.
  EXPECT_EQ(run("qpdf --show-npages '" + out.string() + "'"), std::to_string(load->layout.pages.size()) + "\n");
}

// ---- CUPS: a private cupsd with a capturing queue -------------------------------

// Starts tests/private_cupsd.sh's server and stops it by its pid.
class PrivateCupsd {
 public:
  PrivateCupsd() {
    dir_ = scratch_dir() / "cupsd";
    // The script prints the port and the pid of its server. When it fails and prints nothing, both
    // numbers keep their 0 and running() answers false.
    const std::string started =
        run("sh '" TAVRIN_SOURCE_DIR "/src/main/print/tests/private_cupsd.sh' '" + dir_.string() + "' 2>/dev/null");
    std::istringstream in(started);
    in >> port_ >> pid_;
  }
  ~PrivateCupsd() { stop(); }
  bool running() const { return pid_ > 0; }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  fs::path out() const { return dir_ / "out"; }
  void stop() {
    // Makes a second call harmless: the destructor also runs after a test has stopped the server
    // itself, and by then the pid could belong to another process.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Signal 0 sends nothing and only asks whether the process still exists. The server was
    // started by a script and isn't our child, so it is polled rather than waited for, up to 200 ×
    // 50 ms = 10 seconds.
    for (int i = 0; i < 200 && ::kill(pid_, 0) == 0; ++i) ::usleep(50'000);
    pid_ = 0;
  }
  // The captured file of the next job, waited for (the backend renames it
  // into place when it has it whole).
  fs::path wait_job(int job) const {
    // Gives up after 400 × 50 ms = 20 seconds and returns the path either way, so callers have to
    // check that the file exists.
    const fs::path pdf = out() / ("job-" + std::to_string(job) + ".pdf");
    for (int i = 0; i < 400 && !fs::exists(pdf); ++i) ::usleep(50'000);
    return pdf;
  }

 private:
  fs::path dir_;
  int port_ = 0;
  pid_t pid_ = 0;
};

TEST_F(PrintTest, CupsQueueJobsAndFailures) {
  if (::geteuid() != 0 || !have("cupsd") || !have("lpadmin") || !have("qpdf")) {
    GTEST_SKIP() << "needs root (cupsd runs jobs as lp), cupsd, lpadmin and qpdf";
  }
  PrivateCupsd cupsd;
  ASSERT_TRUE(cupsd.running());
  // Replaces the dead address from fonts() with the private server for the calls that follow.
  cupsSetServer(cupsd.server().c_str());

  const print::PrinterList list = print::list_printers();
  ASSERT_EQ(list.printers.size(), 3u) << print::to_json(list);
  EXPECT_EQ(list.printers[0].name, "kuyruk");
  EXPECT_FALSE(list.printers[0].prompt);
  EXPECT_EQ(list.printers[1].name, "renkli");
  EXPECT_EQ(list.printers[2].name, "PDF olarak kaydet");
  EXPECT_EQ(list.default_printer, "kuyruk");

  // The colour duplex queue's papers against what the server itself says.
  const std::string attributes = run("ipptool -t ipp://" + cupsd.server() + "/printers/renkli '" TAVRIN_SOURCE_DIR
                                     "/src/main/print/tests/printer_attributes.test'");
  // Picks the value out of a line such as "media-default (keyword) = iso_a4_210x297mm". The " ("
  // behind the name keeps a longer name with the same beginning from matching, and an attribute
  // that isn't there gives an empty string.
  const auto values = [&](const std::string& name) {
    const std::size_t at = attributes.find(name + " (");
    if (at == std::string::npos) return std::string();
    const std::size_t from = attributes.find("= ", at) + 2;
    return attributes.substr(from, attributes.find('\n', from) - from);
  };
  const auto caps = print::printer_caps("renkli");
  ASSERT_TRUE(caps) << caps.error();
  std::string media;
  // Joined with commas like the server's own list, so one comparison covers the names, their order
  // and that none is missing.
  for (const print::PaperInfo& paper : caps->papers) media += (media.empty() ? "" : ",") + paper.media;
  EXPECT_EQ(media, values("media-supported")) << attributes;
  struct Expected {
    int id;
    float w, h;
  };
  // The last paper, 100 × 150 mm, has no entry in the table of known papers; it is still offered,
  // under the id 256.
  const Expected expected[] = {{9, 210, 297}, {11, 148, 210}, {1, 215.9f, 279.4f},
                               {5, 215.9f, 355.6f}, {20, 104.78f, 241.3f}, {256, 100, 150}};
  ASSERT_EQ(caps->papers.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(caps->papers[i].id, expected[i].id) << caps->papers[i].media;
    EXPECT_NEAR(caps->papers[i].w, expected[i].w, 0.05) << caps->papers[i].media;
    EXPECT_NEAR(caps->papers[i].h, expected[i].h, 0.05) << caps->papers[i].media;
  }
  EXPECT_EQ(caps->papers[0].name, "A4");
  EXPECT_EQ(values("media-default"), "iso_a4_210x297mm");
  EXPECT_EQ(caps->default_paper, 9);
  EXPECT_EQ(caps->duplex, values("sides-supported").find("two-sided") != std::string::npos);
  // The comparison above would also pass if both sides said no, so the expected answer is stated
  // as well.
  EXPECT_TRUE(caps->duplex);
  EXPECT_EQ(caps->color, values("print-color-mode-supported").find("color") != std::string::npos);
  EXPECT_TRUE(caps->color);

  tavrin_app::process_document_stash().replace(udf_bytes());
  print::PrintSettings settings;
  settings.printer = "kuyruk";
  settings.pages = {2, 1, 2};
  settings.copies = 2;
  settings.collate = true;
  settings.duplex = 2;
  std::vector<std::uint64_t> seen;
  const auto sent =
      print::print_with_settings(settings, fonts(), [&](std::uint64_t n, std::uint64_t) { seen.push_back(n); });
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
  // The private server is new, so its job numbers start at 1 and follow the order in which this
  // test prints.
  const fs::path pdf = cupsd.wait_job(1);
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(read_file(cupsd.out() / "job-1.title"), "Tavrin Belgesi\n");
  const std::string options = read_file(cupsd.out() / "job-1.options");
  EXPECT_NE(options.find("sides=two-sided-long-edge"), std::string::npos) << options;
  EXPECT_EQ(run("qpdf --show-npages '" + pdf.string() + "'"), "6\n");
  const std::string objects = run("pdfimages -list '" + pdf.string() + "' | awk 'NR>2 {print $11}' | tr '\\n' ' '");
  std::istringstream ids(objects);
  std::vector<std::string> object_of_page{std::istream_iterator<std::string>(ids), {}};
  ASSERT_EQ(object_of_page.size(), 6u) << objects;
  // Collated: 2 1 2, 2 1 2.
  EXPECT_EQ(object_of_page[0], object_of_page[2]);
  EXPECT_EQ(object_of_page[0], object_of_page[3]);
  EXPECT_EQ(object_of_page[1], object_of_page[4]);
  EXPECT_NE(object_of_page[0], object_of_page[1]);
  // The queue received our own file byte for byte: its images are our
  // render.
  {
    const auto load = snapshot::load_and_layout(udf_bytes(), fonts());
    ASSERT_TRUE(load);
    // The same job by hand: 2, 1, 2 twice over, counted from 0. Colour, fit and portrait A4 are
    // what the settings above come to where they leave a field alone.
    const std::vector<std::uint32_t> job = {1, 0, 1, 1, 0, 1};
    udf_pdf::VectorSink ours;
    ASSERT_TRUE(print::print_pages(load->layout, load->fonts, job, false, 0, print::sheet_of(210, 297, 1), ours, {}));
    EXPECT_TRUE(read_file(pdf) == std::string(ours.bytes().begin(), ours.bytes().end()));
  }

  // A5 landscape on the colour queue: the sheet and the media sent.
  print::PrintSettings a5;
  a5.printer = "renkli";
  a5.paper = 11;
  a5.orientation = 2;
  a5.pages = {1};
  const auto landscape = print::print_with_settings(a5, fonts(), {});
  ASSERT_TRUE(landscape) << landscape.error();
  const fs::path a5_pdf = cupsd.wait_job(2);
  ASSERT_TRUE(fs::exists(a5_pdf));
  // The medium keeps its portrait name even for a landscape job; the orientation shows in the
  // sheet's size, checked next.
  EXPECT_NE(read_file(cupsd.out() / "job-2.options").find("media=iso_a5_148x210mm"), std::string::npos);
  const std::string info = run("pdfinfo '" + a5_pdf.string() + "'");
  // 210 and 148 mm in points with the long side first: 148 × 72 / 25.4 = 419.528.
  EXPECT_NE(info.find("595.276 x 419.528 pts"), std::string::npos) << info;

  // A queue that refuses jobs: never success.
  run("cupsreject -h " + cupsd.server() + " kuyruk");
  settings.pages = {1};
  const auto refused = print::print_with_settings(settings, fonts(), {});
  ASSERT_FALSE(refused);
  // The queue still exists, so opening it succeeds and the job fails when it is started. The
  // removed queue below already fails at the opening, with the other error.
  EXPECT_EQ(refused.error(), "StartDoc başarısız");

  // A removed queue.
  run("lpadmin -h " + cupsd.server() + " -x kuyruk");
  const auto gone = print::print_with_settings(settings, fonts(), {});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().rfind("yazıcı açılamadı: ", 0), 0u) << gone.error();
  EXPECT_EQ(print::printer_caps("kuyruk").error(), "yazıcı kağıt listesi alınamadı");

  // The server stopped in the middle of a job: never success.
  settings.printer = "renkli";
  settings.pages = {1, 2, 3};
  settings.copies = 3;
  const auto cut = print::print_with_settings(settings, fonts(), [&](std::uint64_t n, std::uint64_t) {
    // The progress callback stops the server after the fourth sheet, with sheets of the job still
    // to come: three copies of at least two pages make six or more.
    if (n == 4) cupsd.stop();
  });
  ASSERT_FALSE(cut);
  // The stream breaks at a sheet, or the server no longer takes the end of
  // the document.
  const bool sheet_broke =
      cut.error().rfind("Yazdırma ", 0) == 0 && cut.error().find(". sayfada yarıda kesildi") != std::string::npos;
  const bool end_refused =
      cut.error() == "Yazdırma işi yazıcıya teslim edilemedi (EndDoc başarısız). Belge yazdırılmadı.";
  // Where the break is noticed isn't fixed, so either error will do; what must not happen is an
  // answer of success.
  EXPECT_TRUE(sheet_broke || end_refused) << cut.error();

  // The server gone: the PDF printer alone, and the job fails.
  cupsd.stop();
  EXPECT_EQ(print::list_printers().printers.size(), 1u);
  settings.printer = "kuyruk";
  EXPECT_FALSE(print::print_with_settings(settings, fonts(), {}));
  // Back to the address where nothing listens, so tests that run after this one find no server
  // again.
  cupsSetServer("127.0.0.1:1");
}

}  // namespace
