// The court-system verification footer: its QR text and geometry, the text
// line clipped at the QR code, the parts each property brings, and a QR
// code that zbarimg reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "layout/document.h"
#include "layout/qr.h"
#include "layout/verification_footer.h"
#include "reader_tools.h"

namespace {

using doc_test::DocBuilder;
using doc_test::lay;

// Page size in points that the default media size 1 is expected to give. Several checks below
// compare exactly against values computed from these two floats, so a rounded or more precise
// constant would fail them.
constexpr float kA4W = 595.28f;
constexpr float kA4H = 841.89f;

// A three-page document with the given court-system properties.
udf_model::Document court_document(std::optional<std::string> web_id, std::optional<std::string> code,
                                   std::uint8_t media_size = 1) {
  DocBuilder b;
  b.paragraph("one");
  b.page_break();
  b.paragraph("two");
  b.page_break();
  b.paragraph("three");
  udf_model::Document& doc = b.doc();
  doc.page.media_size = media_size;
  // The web id and the code are pasted into XML without escaping, so test values must not contain
  // characters such as & or a double quote.
  if (web_id) doc.raw_extras.push_back("<webID id=\"" + *web_id + "\"/>");
  // The registry number is written whatever the arguments, so the tests can check it apart from
  // the web id and the code.
  std::string props = "<properties><entry key=\"uyapsicil\">777</entry>";
  if (code) props += "<entry key=\"uyapdogrulamakodu\">" + *code + "</entry>";
  props += "</properties>";
  doc.extra_entries.push_back({"documentproperties.xml", {props.begin(), props.end()}});
  // Returns a copy: doc refers to the document inside the builder, which goes away here.
  return doc;
}

// Runs, rules and fills that carry no document offsets: with this fixture,
// only the footer's.
struct Footer {
  std::vector<layout::GlyphRun> runs;
  std::vector<layout::Rule> rules;
  std::vector<layout::Fill> overlays;
};
Footer footer_of(const layout::Page& page) {
  Footer f;
  for (const auto& run : page.runs) {
    // A run is judged by its first glyph alone, so this expects a run never to mix footer text
    // with document text.
    if (run.glyphs[0].offset == layout::kNoOffset) f.runs.push_back(run);
  }
  f.rules = page.rules;
  f.overlays = page.overlays;
  return f;
}

// Four leading letters "http" in any case are enough to keep a code as it is, even with nothing
// after them. "htt" is too short and "xhttp" has the letters in the wrong place, so both get the
// base in front.
TEST(VerificationQrText, AddressesAreKeptOtherCodesFollowTheVerificationAddress) {
  const std::string base = "https://dogrula.example/";
  const struct {
    const char* code;
    std::string text;
  } cases[] = {
      {"abc", base + "abc"},
      {"HTTPS://Dogrula/x?k=1", "HTTPS://Dogrula/x?k=1"},
      {"hTtP", "hTtP"},
      {"htt", base + "htt"},
      {"xhttp", base + "xhttp"},
  };
  for (const auto& c : cases) EXPECT_EQ(layout::verification_qr_text(c.code, base), c.text) << c.code;
  EXPECT_EQ(layout::verification_qr_text("abc", ""), "abc");
}

// Each pair of spaces becomes one, counted from the left without looking at the result again: five
// spaces are two pairs and a single, giving three, and three give two. A run of spaces is
// therefore not reduced to one.
TEST(VerificationFooter, WebIdSpacesCollapseInPairs) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a     b", "a   b"}, {"a  b", "a b"}, {"a b", "a b"}, {"   ", "  "}, {"", ""}, {"ab  ", "ab "}};
  for (const auto& c : cases) EXPECT_EQ(layout::collapse_space_pairs(c.in), c.out) << '"' << c.in << '"';
}

TEST(VerificationFooter, TextRuleAndQrOnEveryPage) {
  const auto doc = court_document("12  34", "Xq21");
  const auto r = lay(doc);
  ASSERT_EQ(r.pages.size(), 3u);
  EXPECT_EQ(r.sicil, "777");
  const Footer first = footer_of(r.pages[0]);
  for (const layout::Page& p : r.pages) {
    const Footer f = footer_of(p);
    EXPECT_EQ(f.runs, first.runs);
    EXPECT_EQ(f.rules, first.rules);
    EXPECT_EQ(f.overlays, first.overlays);
  }

  // The QR text is the code after the build's verification address; a
  // version 1 symbol (21 modules) fits in the least side, 51 pt, at one
  // point a module and 15 pt in.
  const std::string qr_text = layout::verification_qr_text("Xq21", layout::build_court_addresses().verification);
  const auto symbol = layout::qr::encode(qr_text);
  ASSERT_TRUE(symbol);
  // The symbol's modules plus 8 points of margin, but at least 51: 21 + 8 = 29 gives 51, while a
  // 45-module symbol would give 53.
  const float side = static_cast<float>(std::max<int>(static_cast<int>(symbol->size) + 8, 51));
  // The right margin is the page width times 0.017, truncated: 595.28 × 0.017 = 10.1, so 10. With
  // a side of 51 the square starts at x = 534.28.
  const float qx = kA4W - side - 10;
  ASSERT_FALSE(first.overlays.empty());
  // The white ground comes first in the list and the dark fills follow. The loop below and the
  // read-back test both rely on that order.
  EXPECT_EQ(first.overlays[0], (layout::Fill{qx, kA4H - side, side, side, 0xFFFFFF}));
  for (std::size_t i = 1; i < first.overlays.size(); ++i) {
    const auto& f = first.overlays[i];
    EXPECT_EQ(f.color, 0u);
    EXPECT_GE(f.x, qx);
    EXPECT_LE(f.x + f.w, qx + side);
    EXPECT_GE(f.y, kA4H - side);
  }

  // Three runs: the text with the citizen portal, the web id with one space
  // left of the pair, the closing text; centred on the page.
  ASSERT_EQ(first.runs.size(), 3u);
  const std::string portal(layout::build_court_addresses().citizen_portal);
  EXPECT_EQ(first.runs[0].family, "Times New Roman");
  EXPECT_EQ(first.runs[0].size, 7.0f);
  EXPECT_EQ(first.runs[1].family, "Consolas");
  EXPECT_EQ(first.runs[1].size, 10.0f);
  EXPECT_EQ(doc_test::run_text(first.runs[1]), "12 34");
  EXPECT_EQ(doc_test::run_text(first.runs[2]), "  ile eri?ebilirsiniz.");
  // The prefix is counted in UTF-32 because ş and ü are one glyph each but two bytes in UTF-8. The
  // portal address is counted in bytes, so this holds only while it is plain ASCII.
  EXPECT_EQ(first.runs[0].glyphs.size(), std::u32string_view(U"UYAP Bilişim Sistemindeki bu dokümana ").size() +
                                             portal.size() + std::string_view(" adresinden  ").size());
  for (const auto& run : first.runs) {
    EXPECT_EQ(run.baseline, kA4H - 4);
    EXPECT_EQ(run.color, 0u);
    EXPECT_FALSE(run.bold || run.italic);
  }
  const float x0 = first.runs[0].glyphs.front().x;
  const auto& last = first.runs[2].glyphs.back();
  const float total = last.x + last.advance - x0;
  // The line is centred on the full page width, not on the space left of the QR code, which is why
  // a long line can reach the code and need clipping.
  EXPECT_NEAR(x0, (kA4W - total) / 2, 1e-3);
  ASSERT_EQ(first.rules.size(), 1u);
  const layout::Rule& rule = first.rules[0];
  EXPECT_EQ(rule.x0, x0);
  EXPECT_NEAR(rule.x1, x0 + total, 1e-3);
  // The rule lies 9 points above the text baseline, which is 4 points from the page's bottom edge.
  EXPECT_EQ(rule.y0, kA4H - 13);
  EXPECT_EQ(rule.y1, kA4H - 13);
  EXPECT_EQ(rule.width, 1.0f);
  EXPECT_EQ(rule.color, 0u);
}

TEST(VerificationFooter, LongWebIdOnANarrowPageStopsAtTheQrCode) {
  const auto r = lay(court_document(std::string(80, '7'), "Xq21", 0));  // 279 pt wide
  const Footer f = footer_of(r.pages[0]);
  const float qx = f.overlays.at(0).x;
  EXPECT_FLOAT_EQ(qx, 279 - f.overlays[0].w - 4);  // trunc(279 × 0.017) = 4
  // Clipping works by whole glyphs: one that would cross the QR code's left edge is dropped, not
  // cut.
  for (const auto& run : f.runs) {
    for (const auto& g : run.glyphs) EXPECT_LE(g.x + g.advance, qx);
  }
  // The web id is cut short and the closing text has no glyph left.
  ASSERT_EQ(f.runs.size(), 2u);
  EXPECT_GT(f.runs[1].glyphs.size(), 0u);
  EXPECT_LT(f.runs[1].glyphs.size(), 80u);
  ASSERT_EQ(f.rules.size(), 1u);
  // The rule runs right up to the QR code, even where the last whole glyph ends a little before
  // it.
  EXPECT_EQ(f.rules[0].x1, qx);
}

TEST(VerificationFooter, EachPropertyBringsItsPart) {
  {
    SCOPED_TRACE("code without web id: the QR code alone");
    const auto r = lay(court_document(std::nullopt, "Xq21"));
    for (const auto& p : r.pages) {
      const Footer f = footer_of(p);
      EXPECT_TRUE(f.runs.empty());
      EXPECT_TRUE(f.rules.empty());
      // More than one fill means the white ground and at least one dark fill.
      EXPECT_GT(f.overlays.size(), 1u);
    }
  }
  {
    SCOPED_TRACE("web id without code: the whole line, nothing clipped");
    // The same web id and narrow page as in the clipping test, so the missing code is the only
    // reason all 80 glyphs survive.
    const auto r = lay(court_document(std::string(80, '7'), std::nullopt, 0));
    const Footer f = footer_of(r.pages[2]);
    EXPECT_TRUE(f.overlays.empty());
    ASSERT_EQ(f.runs.size(), 3u);
    EXPECT_EQ(f.runs[1].glyphs.size(), 80u);
    EXPECT_NEAR(f.rules.at(0).x1, f.runs[2].glyphs.back().x + f.runs[2].glyphs.back().advance, 1e-3);
  }
  {
    SCOPED_TRACE("a code too long for a QR code: no QR code, no clipping");
    // When encoding fails the white ground is left out too, and with it the edge that would have
    // clipped the text.
    const auto r = lay(court_document(std::string(80, '7'), std::string(180, 'k'), 0));
    const Footer f = footer_of(r.pages[0]);
    EXPECT_TRUE(f.overlays.empty());
    EXPECT_EQ(f.runs.at(1).glyphs.size(), 80u);
  }
  {
    SCOPED_TRACE("neither: nothing, the registry number still carried");
    const auto r = lay(court_document(std::nullopt, std::nullopt));
    EXPECT_TRUE(footer_of(r.pages[0]).runs.empty());
    EXPECT_TRUE(r.pages[0].overlays.empty());
    EXPECT_EQ(r.sicil, "777");
  }
  {
    SCOPED_TRACE("option off: nothing at all");
    layout::LayoutOptions off;
    off.verification_footer = false;
    const auto r = lay(court_document("12", "Xq21"), off);
    for (const auto& p : r.pages) {
      EXPECT_TRUE(footer_of(p).runs.empty());
      EXPECT_TRUE(p.rules.empty());
      EXPECT_TRUE(p.overlays.empty());
    }
    // The option also governs the registry number, which the case above still gets with no footer
    // drawn.
    EXPECT_EQ(r.sicil, std::nullopt);
  }
}

// The overlays drawn at 4 pixels a point, read back by zbarimg.
TEST(VerificationFooter, QrCodeReadsBack) {
  const layout::CourtAddresses addresses{"http://vatandas.example", "https://dogrula.example/belge/"};
  for (const std::string code : {"Xq2Ab9", "https://Dogrula.example/Z9?k=ş"}) {
    SCOPED_TRACE(code);
    std::vector<layout::Page> pages(1);
    // Called directly on one blank page with its own addresses, so the expected text does not
    // depend on the build's. The first code is appended to the verification address; the second is
    // kept whole and carries a non-ASCII letter through the QR code.
    layout::verification_footer(pages, court_document(std::nullopt, code), doc_test::fixture_resolver(), kA4W, kA4H,
                                addresses);
    const auto& fills = pages[0].overlays;
    ASSERT_GT(fills.size(), 1u);
    const float x0 = fills[0].x, y0 = fills[0].y;
    constexpr int kScale = 4;
    layout_test::Picture picture(static_cast<int>(fills[0].w) * kScale, static_cast<int>(fills[0].h) * kScale);
    // Starts at 1 because fill 0 is the white ground; painting it with 0 like the others would
    // cover the whole symbol.
    for (std::size_t i = 1; i < fills.size(); ++i) {
      const auto& f = fills[i];
      // Rounded rather than truncated: subtracting page coordinates in float can give 14.9999 for
      // 15, which would truncate to pixel 59 instead of 60 and shift a module's edge.
      picture.fill(static_cast<int>(std::lround((f.x - x0) * kScale)), static_cast<int>(std::lround((f.y - y0) * kScale)),
                   static_cast<int>(std::lround(f.w * kScale)), static_cast<int>(std::lround(f.h * kScale)), 0);
    }
    const auto read = layout_test::zbar_read(layout_test::write_pgm(picture, "footer-qr"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, layout::verification_qr_text(code, addresses.verification));
  }
}

}  // namespace
