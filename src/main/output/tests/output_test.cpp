// The output command bodies over the bridge's document stash: PDF export to
// a path (also when the disk fails or the process dies while writing), print
// previews, and the page-image cache with its strip patches.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include "layout/document.h"
#include "output/output_commands.h"
#include "output/page_images.h"
#include "bridge/document_stash.h"
#include "platform/atomic_write.h"
#include "snapshot/output_load.h"
#include "snapshot/page_render.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

namespace {

namespace fs = std::filesystem;
using tavrin_app::kNothingStashed;

// Returned by reference: the tests must fill and empty the very stash that the commands read, not
// a copy of it.
tavrin_app::DocumentStash& stash() { return tavrin_app::process_document_stash(); }

// The set is built once, on the first call, and lives until the process ends.
const snapshot::fontset::FontSet& fonts() {
  static const snapshot::fontset::FontSet set = [] {
    ::setenv("TAVRIN_FONT_DIRS", "/usr/share/fonts/truetype", 1);
    auto built = snapshot::fontset::FontSet::system();
    // An ASSERT macro returns nothing and cannot stand in a lambda that returns a FontSet, so a
    // failed load ends the whole run.
    if (!built) std::abort();
    return std::move(built).value();
  }();
  return set;
}

// An A4 document of a few pages, as the page would stash it.
const std::vector<std::uint8_t>& udf_bytes() {
  // Built once, so that every test can compare with the same bytes. The 8000 characters must fill
  // at least two pages, which PreviewCases asserts.
  static const std::vector<std::uint8_t> bytes = [] {
    udf_model::testing::GeneratorOptions options;
    options.body_chars = 8000;
    options.page_setup = false;
    return udf_io::write::write_udf(udf_model::testing::generate_document(options)).value();
  }();
  return bytes;
}

// Creates the folder but never the named file, so tests can check that a failed export left
// nothing there. The pid keeps runs side by side apart.
fs::path scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("tavrin-output-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir / name;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct PngSize {
  std::uint32_t width = 0, height = 0;
};
// A PNG has 8 signature bytes, then the 4-byte length and 4-byte type of its header chunk, so the
// width starts at byte 16 and the height at byte 20, both big-endian. Bytes 00 00 01 AD give 256 +
// 173 = 429. Anything shorter than 24 bytes gives 0 x 0, which no successful case expects.
PngSize png_size(const std::vector<std::uint8_t>& png) {
  if (png.size() < 24) return {};
  const auto be32 = [&](std::size_t at) {
    // The bytes are widened before the shift: a plain byte becomes a signed int, and 24 places up
    // its top bit would land on the sign.
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 | png[at + 3];
  };
  return {be32(16), be32(20)};
}

// The stash belongs to the whole process, so it is cleared on both sides of each test. Asking for
// the fonts here builds them before any test body forks or starts threads.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fonts();
    stash().clear();
  }
  void TearDown() override { stash().clear(); }
};

// ---- PDF export to a path --------------------------------------------------------

TEST_F(OutputTest, ExportWritesTheFileAndEmptiesTheStash) {
  const fs::path target = scratch("belge.pdf");
  // With nothing stashed the export must fail before it touches the target.
  EXPECT_EQ(tavrin_app::export_pdf_to(target.string(), false, fonts()).error(), kNothingStashed);
  EXPECT_FALSE(fs::exists(target));

  stash().replace(udf_bytes());
  ASSERT_TRUE(tavrin_app::export_pdf_to(target.string(), false, fonts()));
  EXPECT_EQ(read_text(target).substr(0, 8), "%PDF-1.7");
  // Needs qpdf on the path: the shell's status for a missing command is not 0 either, so the check
  // then fails instead of being skipped.
  EXPECT_EQ(std::system(("qpdf --check '" + target.string() + "' >/dev/null").c_str()), 0);
  EXPECT_EQ(stash().copy().error(), kNothingStashed);
  EXPECT_EQ(tavrin_app::render_page_preview(0, 0.5f, fonts()).error(), kNothingStashed);

  // The same bytes again give the same file.
  const std::string first = read_text(target);
  // The first export emptied the stash, so it has to be filled again.
  stash().replace(udf_bytes());
  ASSERT_TRUE(tavrin_app::export_pdf_to(target.string(), false, fonts()));
  EXPECT_EQ(read_text(target), first);
}

TEST_F(OutputTest, UnparsableStashIsKeptForAnotherTry) {
  const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'z', 'i', 'p'};
  stash().replace(junk);
  const fs::path target = scratch("junk.pdf");
  const auto result = tavrin_app::export_pdf_to(target.string(), false, fonts());
  ASSERT_FALSE(result);
  // rfind with position 0 can only match at the very start, so a result of 0 means "begins with"
  // and a later occurrence does not count.
  EXPECT_EQ(result.error().rfind("UDF parse: Container(\"", 0), 0u) << result.error();
  EXPECT_EQ(*stash().copy(), junk);
  EXPECT_FALSE(fs::exists(target));
}

// Targets no one can write, root included: a folder in the target's place,
// a file on a read-only file system, a folder that does not exist. The
// target stays as it was, no temporary file is left, the stash is empty.
TEST_F(OutputTest, FailedWriteLeavesTheTargetAndEmptiesTheStash) {
  const fs::path folder = scratch("hedef-klasor.pdf");
  fs::create_directories(folder);
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // first export. The folder is thereby not empty, and the text shows at the end that it was not
  // replaced.
  std::ofstream(folder / "icerik") << "kalsın";
  struct Case {
    fs::path target;
    std::string error_prefix;
  };
  // The first two targets exist and fail with the replacing error. The third lacks its parent
  // folders, so not even the temporary file can be made.
  const Case cases[] = {
      {folder, "dosya değiştirilemedi: "},
      {"/proc/version", "dosya değiştirilemedi: "},
      {scratch("yok") / "alt" / "belge.pdf", "geçici dosya oluşturulamadı ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    // Only a regular file has content to compare; the folder is checked through its inner file
    // after the loop.
    const std::string before = fs::is_regular_file(c.target) ? read_text(c.target) : "";
    // Filled for each case, since even a failed write empties the stash.
    stash().replace(udf_bytes());
    const auto result = tavrin_app::export_pdf_to(c.target.string(), false, fonts());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind(c.error_prefix, 0), 0u) << result.error();
    EXPECT_EQ(stash().copy().error(), kNothingStashed);
    if (fs::is_regular_file(c.target)) {
      EXPECT_EQ(read_text(c.target), before);
    }
  }
  EXPECT_EQ(read_text(folder / "icerik"), "kalsın");
  EXPECT_FALSE(fs::exists(scratch("yok") / "alt"));
  std::size_t left = 0;
  // Looks in the folder that holds the target, not inside the target; each matching name adds one.
  for (const auto& entry : fs::directory_iterator(folder.parent_path())) {
    left += entry.path().string().ends_with(".tavrin_tmp");
  }
  EXPECT_EQ(left, 0u);
}

// A global because the hook is a plain function and can capture nothing. It is set before the
// fork, so the child inherits the value.
tavrin_app::testing::WriteStep g_kill_step;

void kill_at_step(tavrin_app::testing::WriteStep step, const fs::path&) {
  // SIGKILL cannot be caught, so no destructor or clean-up code runs after this point, as in a
  // sudden death.
  if (step == g_kill_step) ::kill(::getpid(), SIGKILL);
}

// A process killed at any step of the write leaves the old file whole, or,
// once the new one has replaced it, the new one whole.
TEST_F(OutputTest, ExportKilledWhileWritingLeavesOldOrNewFile) {
  using Step = tavrin_app::testing::WriteStep;
  const fs::path target = scratch("olen.pdf");
  const std::string old_content = "%PDF-1.7 eski dosya\n";
  stash().replace(udf_bytes());
  // The new content cannot be read from a killed child, so a whole export to another path supplies
  // it. This relies on equal bytes giving an equal PDF.
  const auto expected_new = [] {
    stash().replace(udf_bytes());
    const fs::path reference = scratch("referans.pdf");
    EXPECT_TRUE(tavrin_app::export_pdf_to(reference.string(), false, fonts()));
    return read_text(reference);
  }();
  for (const Step step : {Step::Created, Step::Chunk, Step::Synced, Step::ModeSet, Step::Renamed}) {
    SCOPED_TRACE(static_cast<int>(step));
    // Puts the old file back for each step, so no round depends on what the one before it left.
    std::ofstream(target, std::ios::binary | std::ios::trunc) << old_content;
    stash().replace(udf_bytes());
    g_kill_step = step;
    // The child gets its own copy of the stash and the fonts; its export leaves the parent's stash
    // as it is.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Installed in the child only, or the parent's own exports would kill the test. If the step
      // is never reached, _exit ends the child without running the test framework's exit code, and
      // the signal check below fails.
      tavrin_app::testing::set_write_hook(kill_at_step);
      (void)tavrin_app::export_pdf_to(target.string(), false, fonts());
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::string now = read_text(target);
    // Renamed comes after the replacement, so only there the new content is expected; the other
    // four steps must still show the old one.
    EXPECT_EQ(now, step == Step::Renamed ? expected_new : old_content);
  }
}

// ---- previews -------------------------------------------------------------------

TEST_F(OutputTest, PreviewCases) {
  EXPECT_EQ(tavrin_app::render_page_preview(0, 0.72f, fonts()).error(), kNothingStashed);
  stash().replace(udf_bytes());
  // Laid out here only to learn the page count, so that the cases can name the last page and the
  // first missing one.
  const auto load = snapshot::load_and_layout(udf_bytes(), fonts());
  ASSERT_TRUE(load);
  const auto pages = static_cast<std::uint32_t>(load->layout.pages.size());
  ASSERT_GE(pages, 2u);

  struct Case {
    std::uint32_t page;
    float scale;
    PngSize size;         // when it succeeds
    std::string error;    // else
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The sizes fit A4 in points times the scale, rounded up: 595.28 x 0.72 = 428.6 gives 429, and
  // 841.89 x 0.72 = 606.2 gives 607. Scale 0 is accepted and still gives one pixel each way.
  const Case cases[] = {
      {0, 0.72f, {429, 607}, ""},
      {pages - 1, 1.2f, {715, 1011}, ""},
      {0, 0.0f, {1, 1}, ""},
      {pages, 0.72f, {}, "sayfa yok: " + std::to_string(pages)},
      {0, nan, {}, "önizleme ölçeği geçersiz: nan"},
      {0, inf, {}, "önizleme ölçeği geçersiz: inf"},
      {0, -0.5f, {}, "önizleme ölçeği geçersiz: -0.5"},
      {0, 6.5f, {}, "önizleme ölçeği geçersiz: 6.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " @ " + std::to_string(c.scale));
    const auto png = tavrin_app::render_page_preview(c.page, c.scale, fonts());
    if (c.error.empty()) {
      ASSERT_TRUE(png) << png.error();
      EXPECT_EQ(png_size(*png).width, c.size.width);
      EXPECT_EQ(png_size(*png).height, c.size.height);
    } else {
      ASSERT_FALSE(png);
      EXPECT_EQ(png.error(), c.error);
    }
  }
  // Equal input must give equal bytes; the threaded test below depends on it.
  EXPECT_EQ(*tavrin_app::render_page_preview(1, 0.72f, fonts()), *tavrin_app::render_page_preview(1, 0.72f, fonts()));
  EXPECT_EQ(*stash().copy(), udf_bytes()) << "previews leave the stash as it is";

  // Two bytes are too few for a container, so the preview must report the parse error.
  stash().replace(std::vector<std::uint8_t>{'P', 'K'});
  EXPECT_EQ(tavrin_app::render_page_preview(0, 0.72f, fonts()).error().rfind("UDF parse: Container(", 0), 0u);
}

// Previews on several threads while the stash is replaced again and again:
// each preview renders one whole document, never a mixture.
TEST_F(OutputTest, PreviewsBesideStashReplacement) {
  udf_model::testing::GeneratorOptions other;
  other.seed = 9;
  other.body_chars = 3000;
  other.page_setup = false;
  const std::vector<std::uint8_t> second = udf_io::write::write_udf(udf_model::testing::generate_document(other)).value();
  stash().replace(udf_bytes());
  const std::vector<std::uint8_t> a = *tavrin_app::render_page_preview(0, 0.3f, fonts());
  stash().replace(second);
  const std::vector<std::uint8_t> b = *tavrin_app::render_page_preview(0, 0.3f, fonts());
  // If both documents gave the same image, the comparison in the threads would prove nothing.
  ASSERT_NE(a, b);

  std::atomic<int> bad{0};
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 3; ++i) {
        const auto png = tavrin_app::render_page_preview(0, 0.3f, fonts());
        // The stash is replaced but never cleared here, so a failed preview counts as bad too.
        if (!png || (*png != a && *png != b)) ++bad;
      }
    });
  }
  threads.emplace_back([&] {
    // Even rounds store the second document, odd rounds the first.
    for (int i = 0; i < 20; ++i) stash().replace(i % 2 ? udf_bytes() : second);
  });
  // Destroying a jthread joins it, so the counter is read only after every thread has ended.
  threads.clear();
  EXPECT_EQ(bad.load(), 0);
}

// ---- page images ------------------------------------------------------------------

TEST(PageImages, ScaleKeys) {
  // The cases fit half the key, with 0.3 for key 0 and a ceiling of 6.0: key 12 gives 6.0 exactly,
  // and key 40 would give 20 but stays at 6.0.
  const std::pair<std::uint32_t, float> cases[] = {{0, 0.3f}, {1, 0.5f}, {2, 1.0f}, {12, 6.0f}, {40, 6.0f}};
  for (const auto& [key, scale] : cases) EXPECT_EQ(tavrin_app::page_image_scale(key), scale) << key;
}

// Captures standard error from construction until take(). The framework allows one such capture at
// a time, so take() must be called once before another is started.
struct CapturedLog {
  CapturedLog() {
    ::setenv("TAVRIN_RENDERLOG", "", 1);
    ::testing::internal::CaptureStderr();
  }
  std::string take() {
    ::unsetenv("TAVRIN_RENDERLOG");
    return ::testing::internal::GetCapturedStderr();
  }
};

// Each test gets its own layout, glyph cache and page cache, so edits to the layout do not reach
// other tests.
class PageImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto load = snapshot::load_and_layout(udf_bytes(), fonts());
    ASSERT_TRUE(load);
    layout_ = load->layout;
  }
  tavrin_app::PageImage render(std::uint64_t page, std::uint32_t key) {
    return tavrin_app::render_page_image(layout_, glyphs_, cache_, page, key, fonts());
  }
  // The reference for render(): it uses neither the page cache nor the shared glyph cache, so a
  // stale entry in either shows up as a difference.
  std::vector<std::uint8_t> full(std::uint64_t page, std::uint32_t key) {
    snapshot::GlyphCache fresh;
    return *snapshot::render_page_bmp(layout_, fonts(), page, tavrin_app::page_image_scale(key), fresh);
  }
  // One line of text edited: the first run of the page gets another glyph.
  void edit_one_line(std::size_t page) {
    layout::GlyphRun& run = layout_.pages[page].runs.at(0);
    // Every glyph changes whatever it was: 36 becomes 37 and all others become 36. A second edit
    // of the same line therefore changes it again.
    for (layout::Glyph& g : run.glyphs) g.glyph = static_cast<std::uint16_t>(g.glyph == 36 ? 37 : 36);
  }

  layout::LayoutResult layout_;
  snapshot::GlyphCache glyphs_;
  tavrin_app::PageBitmapCache cache_;
};

TEST_F(PageImagesTest, HitPatchAndMiss) {
  CapturedLog log;
  const tavrin_app::PageImage first = render(0, 2);
  ASSERT_EQ(*first, full(0, 2));
  const tavrin_app::PageImage again = render(0, 2);
  EXPECT_EQ(again.get(), first.get()) << "an unchanged page is the same image";

  // A copy of the bytes, because the handle alone could not show whether its image was written
  // over.
  const std::vector<std::uint8_t> before = *first;
  edit_one_line(0);
  tavrin_app::PageImage patched = render(0, 2);
  EXPECT_EQ(*patched, full(0, 2)) << "a patched image equals a whole render";
  EXPECT_NE(patched.get(), first.get()) << "handles given out keep their image";
  EXPECT_EQ(*first, before);
  EXPECT_EQ(render(0, 2).get(), patched.get());

  // With no other handle left the image is patched where it lies.
  tavrin_app::PageImage held = render(0, 2);
  // The address is kept as a plain pointer, since a handle would count as an owner and prevent the
  // patch in place.
  const std::vector<std::uint8_t>* address = held.get();
  const std::vector<std::uint8_t> patched_bytes = *held;
  held.reset();
  // `held` and `patched` shared the cached image; `first` and `again` hold the older one, so the
  // cache is now the only owner.
  patched.reset();
  edit_one_line(0);
  const tavrin_app::PageImage in_place = render(0, 2);
  EXPECT_EQ(in_place.get(), address);
  EXPECT_EQ(*in_place, full(0, 2));
  // Makes sure the edit was visible, or an untouched image would pass the address check as well.
  EXPECT_NE(*in_place, patched_bytes);

  // Another page size makes the entry a miss: the image is rendered whole.
  layout_.page_width = 420.0f;
  const tavrin_app::PageImage resized = render(0, 2);
  EXPECT_EQ(*resized, full(0, 2));

  const std::string lines = log.take();
  EXPECT_NE(lines.find("TAVRIN_RENDER page=0 sk=2 FULL "), std::string::npos) << lines;
  EXPECT_NE(lines.find("ms bytes=" + std::to_string(first->size()) + "\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("TAVRIN_PATCH page=0 sk=2 dirty="), std::string::npos) << lines;
  EXPECT_NE(lines.find("/14 "), std::string::npos) << lines;
  // Seven renders give four lines: full, patch, patch and full. The three hits write none.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << lines;
}

TEST_F(PageImagesTest, MissingPageAndCacheLimit) {
  CapturedLog log;
  const auto pages = layout_.pages.size();
  // The first index past the end gives an empty image, not a null handle, and neither a cache
  // entry nor a log line.
  EXPECT_TRUE(render(pages, 2)->empty());
  EXPECT_EQ(cache_.size(), 0u);
  EXPECT_TRUE(log.take().empty());

  // A miss with 64 entries keeps them and adds one; with 65 it empties the
  // cache first.
  layout_.pages.resize(70, layout_.pages[0]);
  for (std::uint64_t page = 0; page < 65; ++page) render(page, 0);
  EXPECT_EQ(cache_.size(), 65u);
  // The loop's last miss found 64 entries and made 65. This one finds 65, so only the new entry
  // remains.
  render(66, 1);
  EXPECT_EQ(cache_.size(), 1u);
  EXPECT_TRUE(cache_.contains(66, 1));
  render(3, 1);
  // Pages 66 and 3 are cached at this point; dropping from 10 on removes 66 and keeps 3.
  cache_.drop_pages_from(10);
  EXPECT_EQ(cache_.size(), 1u);
  EXPECT_TRUE(cache_.contains(3, 1));
}

}  // namespace
