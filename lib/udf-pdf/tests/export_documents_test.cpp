// Whole documents through the writer: the fixtures of tests/data/udf and
// generated documents, laid out for output, written, and read back by
// poppler and mupdf: text per page in order, word positions against the
// layout's glyphs, pixels against our own renderer, identical bytes on
// every export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <map>
#include <sstream>

#include "base/utf8.h"
#include "layout/document.h"
#include "export_support.h"
#include "snapshot/output_load.h"
#include "snapshot/page_render.h"
#include "support.h"
#include "udf_model/testing/doc_generator.h"
#include "udf_pdf/export.h"

namespace {

namespace fs = std::filesystem;

struct Laid {
  udf_model::Document doc;
  layout::LayoutResult layout;
};

Laid lay_out(udf_model::Document doc) {
  layout::LayoutResult result = layout::layout_document_with(doc, exporttest::fonts(), snapshot::output_layout_options());
  return {std::move(doc), std::move(result)};
}

// The generated 300-page document, laid out once per test program.
const Laid& long_document() {
  static const Laid laid = lay_out(udf_model::testing::generate_pages(300, 1));
  return laid;
}

bool is_space(char32_t c) { return c == U' ' || c == U'\n' || c == U'\t' || c == U'\r' || c == U'\f' || c == 0xA0; }

std::u32string without_space(std::u32string_view text) {
  std::u32string out;
  for (const char32_t c : text) {
    if (!is_space(c)) out += c;
  }
  return out;
}

// The text of the page's glyphs that stand for characters of the document,
// in the order they are drawn, and how many glyphs stand for none.
struct PageChars {
  std::u32string text;
  std::size_t other_glyphs = 0;
};

PageChars page_chars(const layout::Page& page, std::u32string_view text) {
  PageChars out;
  for (const layout::GlyphRun& run : page.runs) {
    for (const layout::Glyph& g : run.glyphs) {
      if (g.offset != layout::kNoOffset && g.offset < text.size() && g.glyph != 0) {
        out.text += text[g.offset];
      } else {
        ++out.other_glyphs;
      }
    }
  }
  out.text = without_space(out.text);
  return out;
}

// Each page's pdftotext -raw (pages end with a form feed) holds the page's
// characters in order; besides them only what glyphs standing for no
// character (list markers, page numbers, header copies) show.
void expect_text_per_page(const fs::path& pdf, const Laid& laid) {
  const pdftest::Run text = pdftest::run("pdftotext -q -raw -enc UTF-8 '" + pdf.string() + "' -");
  ASSERT_EQ(text.status, 0);
  std::vector<std::u32string> pages;
  std::u32string current;
  for (const char32_t c : base::decode_utf8(text.out)) {
    if (c == U'\f') {
      pages.push_back(without_space(current));
      current.clear();
    } else {
      current += c;
    }
  }
  ASSERT_EQ(pages.size(), laid.layout.pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const PageChars expected = page_chars(laid.layout.pages[p], laid.doc.text);
    const std::u32string& got = pages[p];
    std::size_t at = 0;
    for (const char32_t c : got) {
      if (at < expected.text.size() && expected.text[at] == c) ++at;
    }
    EXPECT_EQ(at, expected.text.size())
        << "page " << p + 1 << ": the page's characters are not all there in order; first missing at " << at
        << "\nexpected: " << base::encode_utf8(expected.text) << "\ngot:      " << base::encode_utf8(got);
    EXPECT_LE(got.size() - std::min(got.size(), expected.text.size()), expected.other_glyphs) << "page " << p + 1;
  }
}

TEST(ExportDocuments, FixturesGiveTheirTextPageByPage) {
  for (const char* name : {"archive_entries.udf", "escapes_and_unusual_text.udf", "header_footer_page_break.udf",
                           "inline_objects.udf", "page_format_background.udf", "paragraph_attributes.udf",
                           "run_attributes.udf", "styles_and_unknown_elements.udf", "tables.udf",
                           "data_descriptors.udf", "absurd_offsets.udf"}) {
    SCOPED_TRACE(name);
    const Laid laid = lay_out(exporttest::fixture(name));
    const fs::path pdf = exporttest::export_layout(std::string(name) + ".pdf", laid.layout, laid.doc.text);
    ASSERT_TRUE(pdftest::qpdf_checks(pdf));
    expect_text_per_page(pdf, laid);
  }
}

// The generated 300-page document (headers with page numbers, numbered and
// bulleted lists, tables, pictures, barcodes, Turkish and astral letters):
// its text page by page, and the same bytes on a second export.
TEST(ExportDocuments, GeneratedDocumentTextAndSameBytesTwice) {
  const Laid& laid = long_document();
  ASSERT_GT(laid.layout.pages.size(), 300u);
  auto first = udf_pdf::export_::write_pdf(laid.layout, exporttest::fonts(), laid.doc.text, false);
  auto second = udf_pdf::export_::write_pdf(laid.layout, exporttest::fonts(), laid.doc.text, false);
  ASSERT_TRUE(first && second);
  const fs::path one = pdftest::save("generated-1.pdf", *first);
  const fs::path two = pdftest::save("generated-2.pdf", *second);
  EXPECT_EQ(pdftest::run("cmp '" + one.string() + "' '" + two.string() + "'").status, 0);
  ASSERT_TRUE(pdftest::qpdf_checks(one));
  expect_text_per_page(one, laid);
}

// A numbered list whose "1." markers come before any body "." or "1" in the
// face, under a header that shows the page number: every body dot and digit
// stays in the text.
TEST(ExportDocuments, ListMarkersAndPageNumbersDoNotHideBodyCharacters) {
  udf_model::testing::GeneratorOptions options;
  options.seed = 5;
  options.body_chars = 12000;
  options.images = false;
  const Laid laid = lay_out(udf_model::testing::generate_document(options));
  const fs::path pdf = exporttest::export_layout("markers.pdf", laid.layout, laid.doc.text);
  expect_text_per_page(pdf, laid);
}

// pdftotext -bbox: every word starts where the layout put the glyph of its
// first character and ends at the advance of its last one, within 0.5 pt,
// on a line that holds the glyph's baseline. Glyphs are matched by their id
// in the run's face, so header copies and list markers count too.
TEST(ExportDocuments, WordsStandWhereTheLayoutPutTheirGlyphs) {
  const Laid laid = lay_out(udf_model::testing::generate_pages(4, 3));
  const fs::path pdf = exporttest::export_layout("bbox.pdf", laid.layout, laid.doc.text);
  const pdftest::Run html = pdftest::run("pdftotext -q -bbox -enc UTF-8 '" + pdf.string() + "' -");
  ASSERT_EQ(html.status, 0);

  struct Placed {
    const font::Font* face;
    std::uint16_t glyph;
    float x0, x1, baseline;
  };
  std::vector<Placed> glyphs;
  std::size_t page = 0, words = 0;
  std::istringstream lines(html.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("<page ") != std::string::npos) {
      ASSERT_LT(page, laid.layout.pages.size());
      glyphs.clear();
      for (const layout::GlyphRun& run : laid.layout.pages[page].runs) {
        const font::Font* face = &exporttest::fonts().select(run.family, run.bold, run.italic);
        for (const layout::Glyph& g : run.glyphs) glyphs.push_back({face, g.glyph, g.x, g.x + g.advance, run.baseline});
      }
      ++page;
      continue;
    }
    const std::size_t tag = line.find("<word ");
    if (tag == std::string::npos) continue;
    float x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + tag, "<word xMin=\"%f\" yMin=\"%f\" xMax=\"%f\" yMax=\"%f\"", &x_min,
                          &y_min, &x_max, &y_max),
              4)
        << line;
    const std::size_t open = line.find('>', tag) + 1;
    const std::u32string word = base::decode_utf8(line.substr(open, line.find("</word>") - open));
    if (word.empty() || word.find(U'&') != std::u32string::npos) continue;
    const auto placed = [&](char32_t c, auto&& fits) {
      return std::any_of(glyphs.begin(), glyphs.end(), [&](const Placed& g) {
        return g.face->glyph_for_char(c) == g.glyph && fits(g) && g.baseline > y_min && g.baseline < y_max;
      });
    };
    EXPECT_TRUE(placed(word.front(), [&](const Placed& g) { return std::fabs(g.x0 - x_min) <= 0.5f; }))
        << "page " << page << ": " << line;
    EXPECT_TRUE(placed(word.back(), [&](const Placed& g) { return std::fabs(g.x1 - x_max) <= 0.5f; }))
        << "page " << page << ": " << line;
    ++words;
  }
  EXPECT_EQ(page, laid.layout.pages.size());
  EXPECT_GT(words, 1000u);
}

}  // namespace

namespace {

constexpr float kPixelsPerPoint = 1.5f;  // 108 dpi
constexpr std::uint32_t kEdge = 3;       // our page edge and readers' rounding of the last column

// Mean absolute difference per channel sample over the page without its
// outer kEdge pixels.
double mean_difference(const pdftest::Samples& a, const pdftest::Samples& b) {
  const std::uint32_t w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  double sum = 0;
  std::size_t n = 0;
  for (std::uint32_t y = kEdge; y + kEdge < h; ++y) {
    for (std::uint32_t x = kEdge; x + kEdge < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        sum += std::abs(int(a.bytes[(std::size_t{y} * a.width + x) * 3 + c]) - int(b.bytes[(std::size_t{y} * b.width + x) * 3 + c]));
        ++n;
      }
    }
  }
  return n ? sum / n : 0;
}

pdftest::Samples ours(const Laid& laid, std::size_t page) {
  snapshot::GlyphCache cache;
  const snapshot::Canvas canvas = snapshot::render_page_region(
      laid.layout.pages[page], laid.layout, exporttest::fonts(), kPixelsPerPoint, cache, 0,
      static_cast<std::int32_t>(snapshot::page_rows(laid.layout, kPixelsPerPoint)));
  return {canvas.width(), canvas.height(), 3, std::vector<std::uint8_t>(canvas.pixels().begin(), canvas.pixels().end())};
}

// Pages `pages` (1-based) of the file as a reader draws them at 108 dpi.
std::vector<pdftest::Samples> drawn(const fs::path& pdf, bool mupdf, const std::vector<int>& pages) {
  std::vector<pdftest::Samples> out;
  for (const int p : pages) {
    const std::string n = std::to_string(p);
    const fs::path png = pdftest::output_dir() / (pdf.stem().string() + (mupdf ? "-mupdf-" : "-poppler-") + n + ".png");
    const std::string command =
        mupdf ? "mutool draw -q -r 108 -c rgb -o '" + png.string() + "' '" + pdf.string() + "' " + n
              : "pdftoppm -r 108 -png -singlefile -f " + n + " -l " + n + " '" + pdf.string() + "' '" +
                    (png.parent_path() / png.stem()).string() + "'";
    EXPECT_EQ(pdftest::run(command + " 2>&1").status, 0) << command;
    auto samples = pdftest::read_png(png);
    out.push_back(samples ? std::move(*samples) : pdftest::Samples{});
  }
  return out;
}

// Our rendering of a page and its own ink.
struct OurPage {
  pdftest::Samples samples;
  double ink = 0;  // mean difference from white, page edge excluded
};

OurPage our_page(const Laid& laid, std::size_t page) {
  OurPage out{ours(laid, page)};
  pdftest::Samples white = out.samples;
  std::fill(white.bytes.begin(), white.bytes.end(), 255);
  out.ink = mean_difference(out.samples, white);
  return out;
}

// The page's difference from a reader's drawing: the mean absolute
// difference of the samples (page edge excluded) over the page's own ink,
// the mean difference of our page from white. Measured on the generated
// pages below with highlights taken out (the file does not carry them):
// poppler 0.12-0.33, mupdf 0.09-0.21; everything drawn 1 pt to the right
// gives poppler ≥ 0.45, mupdf ≥ 0.41; upside down ≥ 1.4; red and blue
// swapped ≥ 0.49 (with the orange block below on every page).
double relative_difference(const OurPage& mine, const pdftest::Samples& reader) {
  return mean_difference(mine.samples, reader) / mine.ink;
}

double bound_for(bool mupdf) { return mupdf ? 0.30 : 0.40; }

void without_highlights(layout::LayoutResult& layout) {
  for (layout::Page& page : layout.pages) {
    for (layout::GlyphRun& run : page.runs) run.highlight = layout::kNoHighlight;
    page.overlays.clear();
  }
}

// A document of every kind of content, and the faults a bound must catch: a
// writer that put everything 1 pt to the right, that did not turn y upside
// down, or that wrote colours blue first.
TEST(ExportPixels, ReadersDrawWhatWeDraw) {
  udf_model::testing::GeneratorOptions options;
  options.seed = 2;
  options.body_chars = 10000;
  Laid laid = lay_out(udf_model::testing::generate_document(options));
  without_highlights(laid.layout);
  for (layout::Page& page : laid.layout.pages) page.shading.push_back({60, 400, 200, 150, 0xFF8000});
  const fs::path pdf = exporttest::export_layout("pixels.pdf", laid.layout, laid.doc.text);

  Laid shifted = laid;
  for (layout::Page& page : shifted.layout.pages) {
    for (layout::GlyphRun& run : page.runs) {
      for (layout::Glyph& g : run.glyphs) g.x += 1;
    }
    for (layout::Fill& f : page.shading) f.x += 1;
    for (layout::Rule& r : page.rules) r.x0 += 1, r.x1 += 1;
    for (layout::BorderBox& b : page.borders) b.x += 1;
    for (layout::ImageBox& i : page.images) i.x += 1;
    if (page.background) page.background->x += 1;
  }
  const fs::path moved = exporttest::export_layout("pixels-shifted.pdf", shifted.layout, shifted.doc.text);

  std::vector<int> pages;
  std::vector<OurPage> mine_pages;
  for (std::size_t p = 1; p <= laid.layout.pages.size(); ++p) {
    pages.push_back(static_cast<int>(p));
    mine_pages.push_back(our_page(laid, p - 1));
  }
  ASSERT_GE(pages.size(), 6u);
  // The readers draw both files side by side; they take most of the time.
  auto poppler = std::async(std::launch::async, [&] { return drawn(pdf, false, pages); });
  auto poppler_moved = std::async(std::launch::async, [&] { return drawn(moved, false, pages); });
  auto mupdf_drawn = std::async(std::launch::async, [&] { return drawn(pdf, true, pages); });
  auto mupdf_moved = std::async(std::launch::async, [&] { return drawn(moved, true, pages); });
  for (const bool mupdf : {false, true}) {
    SCOPED_TRACE(mupdf ? "mupdf" : "poppler");
    const double bound = bound_for(mupdf);
    const auto reader = mupdf ? mupdf_drawn.get() : poppler.get();
    const auto reader_moved = mupdf ? mupdf_moved.get() : poppler_moved.get();
    for (std::size_t p = 0; p < pages.size(); ++p) {
      SCOPED_TRACE(p + 1);
      const OurPage& mine = mine_pages[p];
      ASSERT_EQ(reader[p].width, mine.samples.width);
      ASSERT_EQ(reader[p].height, mine.samples.height);
      pdftest::Samples flipped = reader[p], swapped = reader[p];
      const std::size_t row = std::size_t{flipped.width} * 3;
      for (std::uint32_t y = 0; y < flipped.height; ++y) {
        std::copy_n(reader[p].bytes.begin() + (flipped.height - 1 - y) * row, row, flipped.bytes.begin() + y * row);
      }
      for (std::size_t i = 0; i + 2 < swapped.bytes.size(); i += 3) std::swap(swapped.bytes[i], swapped.bytes[i + 2]);
      EXPECT_LE(relative_difference(mine, reader[p]), bound);
      EXPECT_GT(relative_difference(mine, reader_moved[p]), bound);
      EXPECT_GT(relative_difference(mine, flipped), bound);
      EXPECT_GT(relative_difference(mine, swapped), bound);
    }
  }
}

// Pages across the generated 300-page document stay within the same bounds.
TEST(ExportPixels, PagesOfTheLongDocument) {
  Laid laid = long_document();
  without_highlights(laid.layout);
  const fs::path pdf = exporttest::export_layout("pixels-300.pdf", laid.layout, laid.doc.text);
  const std::vector<int> pages = {1, 2, 117, 233, 350, static_cast<int>(laid.layout.pages.size())};
  std::vector<OurPage> mine;
  for (const int p : pages) mine.push_back(our_page(laid, static_cast<std::size_t>(p - 1)));
  auto poppler = std::async(std::launch::async, [&] { return drawn(pdf, false, pages); });
  auto mupdf_drawn = std::async(std::launch::async, [&] { return drawn(pdf, true, pages); });
  for (const bool mupdf : {false, true}) {
    SCOPED_TRACE(mupdf ? "mupdf" : "poppler");
    const auto reader = mupdf ? mupdf_drawn.get() : poppler.get();
    for (std::size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE(pages[i]);
      EXPECT_LE(relative_difference(mine[i], reader[i]), bound_for(mupdf));
    }
  }
}

}  // namespace
