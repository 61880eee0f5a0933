// Pictures: placement, sizes, metafiles through the rasteriser, and the
// budget that bounds what a picture placed many times can cost.
#include <gtest/gtest.h>

#include "base/base64.h"
#include "docx_import/paragraph.h"
#include "support.h"

namespace {

using docx_test::Body;
using docx_test::body_of;
using docx_test::Tables;
using udf_model::Inline;

// Builds an inline drawing around a relationship id. The default extent is 150 by 75 points, at
// 12700 units to the point. The a:ext of 1 by 1 is a decoy: the size has to come from wp:extent,
// and when that is left out the a:ext must not take its place.
std::string drawing(const char* id, const char* extent = R"(<wp:extent cx="1905000" cy="952500"/>)") {
  return std::string("<w:drawing><wp:inline>") + extent +
         R"(<wp:effectExtent l="0" t="0" r="0" b="0"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=")" +
         id + R"("/></pic:blipFill><pic:spPr><a:xfrm><a:ext cx="1" cy="1"/></a:xfrm></pic:spPr></pic:pic>)"
              "</a:graphicData></a:graphic></wp:inline></w:drawing>";
}

std::string para(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }
std::string run(const std::string& content) { return "<w:r>" + content + "</w:r>"; }

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Relationship ids lead to targets and targets to bytes. rGone has a target without bytes. The
// upper-case .EMF checks that the extension is matched without regard to case. The metafile bytes
// are plain words, enough because the tests pass in their own rasteriser and tell the files apart
// by content.
Tables with_pictures() {
  Tables t;
  t.rels = {{"rPng", "media/a.png"}, {"rEmf", "media/b.EMF"}, {"rWmf", "media/c.wmf"}, {"rEmz", "media/d.emz"},
            {"rGone", "media/missing.png"}};
  t.media = {{"media/a.png", bytes(docx_test::tiny_png())},
             {"media/b.EMF", bytes("EMF bytes")},
             {"media/c.wmf", bytes("WMF bytes")},
             {"media/d.emz", bytes("gzipped")}};
  return t;
}

// Null for an index past the end, so check the result before reading from it.
const Inline::Element* picture(const Body& body, std::size_t paragraph, std::size_t index) {
  const auto& inlines = body.paragraph(paragraph).inlines;
  return index < inlines.size() ? inlines[index].element() : nullptr;
}

// Four paragraphs place the same picture with different extents: good, half unreadable, missing
// and extreme. A side that can't be read is left out by itself, and the picture is placed all the
// same.
TEST(Picture, SizesAndDataOfAPlacedPicture) {
  const Tables t = with_pictures();
  const Body body = body_of(para(run(drawing("rPng"))) +
                                para(run(drawing("rPng", R"(<wp:extent cx="1440180" cy="x"/>)"))) +
                                para(run(drawing("rPng", ""))) +
                                para(run(drawing("rPng", R"(<wp:extent cx="9e18" cy="-12700"/>)"))),
                            t);
  const std::string data = base::base64_encode(bytes(docx_test::tiny_png()));
  // 1905000 / 12700 = 150 is written without decimals, 1440180 / 12700 = 113.4 with two. 9e18 /
  // 12700 is about 708661417322835; the digits expected here are the nearest single-precision
  // value. A negative size is passed on as it is.
  const std::pair<const char*, const char*> sizes[] = {{"150", "75"}, {"113.40", nullptr}, {nullptr, nullptr},
                                                        {"708661416558592", "-1"}};
  for (std::size_t i = 0; i < 4; ++i) {
    const Inline::Element* image = picture(body, i, 0);
    ASSERT_NE(image, nullptr) << i;
    EXPECT_EQ(image->name, "image");
    EXPECT_EQ(image->length, 1u);
    // A picture takes up one character of the shared text, this placeholder, and the element's
    // start points at it.
    EXPECT_EQ(body.text[image->start], U'\u00B8');
    EXPECT_EQ(image->attrs.at("imageData"), data);
    const auto [width, height] = sizes[i];
    // A missing attribute and a null in the table both compare as an empty string.
    EXPECT_EQ(image->attrs.contains("width") ? image->attrs.at("width") : "", width ? width : "") << i;
    EXPECT_EQ(image->attrs.contains("height") ? image->attrs.at("height") : "", height ? height : "") << i;
    // The newline after a picture gets a default run of its own.
    ASSERT_EQ(body.paragraph(i).inlines.size(), 2u);
    EXPECT_TRUE(body.paragraph(i).inlines[1].is_run());
  }
  // Placements are counted, not distinct pictures.
  EXPECT_EQ(body.stats.images, 4u);
}

// A picture splits its run in three: text, element, text. Both text parts have to carry the link,
// so it must be applied again when the second part starts. The element itself gets no link
// attribute.
TEST(Picture, TextAroundAPictureInOneRunAndInsideALink) {
  Tables t = with_pictures();
  t.rels["rLink"] = "https://example.com/";
  const Body body = body_of(
      para(R"(<w:hyperlink r:id="rLink">)" + run("<w:t>önce</w:t>" + drawing("rPng") + "<w:t>sonra</w:t>") +
           "</w:hyperlink>"),
      t);
  const auto& inlines = body.paragraph(0).inlines;
  ASSERT_EQ(inlines.size(), 3u);
  EXPECT_EQ(body.covered(inlines[0]), "önce");
  EXPECT_EQ(body.covered(inlines[1]), "\u00B8");
  EXPECT_EQ(body.covered(inlines[2]), "sonra\n");
  EXPECT_EQ(inlines[0].run()->attrs.at("urlLinkData"), "https://example.com/");
  EXPECT_FALSE(inlines[1].element()->attrs.contains("urlLinkData"));
  EXPECT_EQ(inlines[2].run()->attrs.at("urlLinkData"), "https://example.com/");
}

// Three ways to have no picture: an id without a relationship, a target without bytes, and a blip
// without an id. None may leave a placeholder character, as it would have no element to cover it,
// and none is reported as a skipped vector.
TEST(Picture, MissingRelationshipsAndPartsLeaveNoTrace) {
  const Tables t = with_pictures();
  const Body body = body_of(para(run("<w:t>a</w:t>" + drawing("rNone") + drawing("rGone") +
                                     "<w:drawing><a:blip/></w:drawing><w:t>b</w:t>")),
                            t);
  EXPECT_EQ(body.text_of(0), "ab");
  EXPECT_EQ(body.stats.images, 0u);
  EXPECT_TRUE(body.stats.skipped_vectors.empty());
}

TEST(Picture, MetafilesGoThroughTheRasteriserOncePerTarget) {
  const Tables t = with_pictures();
  const std::string xml = para(run(drawing("rEmf") + drawing("rWmf") + drawing("rEmf") + drawing("rEmz")));
  std::vector<std::string> calls;
  // Records each call's bytes and converts only the EMF. An empty result means the metafile can't
  // be converted.
  const docx_import::MetafileRasterizer emf_only =
      [&](std::span<const std::uint8_t> data) -> std::optional<std::vector<std::uint8_t>> {
    calls.emplace_back(data.begin(), data.end());
    if (calls.back().starts_with("EMF")) return bytes(docx_test::tiny_png());
    return std::nullopt;
  };
  const Body body = body_of(xml, t, &emf_only);
  // The EMF is placed twice but converted once, so the result is kept per target. The .emz never
  // reaches the rasteriser.
  EXPECT_EQ(calls, (std::vector<std::string>{"EMF bytes", "WMF bytes"}));
  EXPECT_EQ(body.stats.images, 3u) << "both placements of the EMF and the .emz, stored as it is";
  // Counts placements of converted metafiles, so one conversion used twice gives 2.
  EXPECT_EQ(body.stats.vectors_converted, 2u);
  EXPECT_EQ(body.stats.skipped_vectors, (std::vector<docx_import::SkippedPicture>{{"rWmf", "media/c.wmf"}}));
  EXPECT_EQ(body.text_of(0), "\u00B8\u00B8\u00B8");
  EXPECT_EQ(picture(body, 0, 0)->attrs.at("imageData"), base::base64_encode(bytes(docx_test::tiny_png())));
  // The WMF left nothing behind, so the .emz is the third inline, after the two EMF placements.
  EXPECT_EQ(picture(body, 0, 2)->attrs.at("imageData"), base::base64_encode(bytes("gzipped")));

  // Without a rasteriser both kinds of metafile are skipped. The list has one entry per placement
  // in document order, so the EMF is in it twice, and only the .emz is placed.
  const Body without = body_of(xml, t);
  EXPECT_EQ(without.stats.images, 1u);
  EXPECT_EQ(without.stats.skipped_vectors,
            (std::vector<docx_import::SkippedPicture>{{"rEmf", "media/b.EMF"}, {"rWmf", "media/c.wmf"},
                                                      {"rEmf", "media/b.EMF"}}));
}

// The budget is charged for each placement, even of the same picture, because each image element
// holds its own base64 text.
TEST(Picture, PlacementsBeyondTheBudgetAreLeftOutAndCounted) {
  Tables t = with_pictures();
  const std::size_t one = base::base64_encode(bytes(docx_test::tiny_png())).size();
  // Room for three and a half pictures: the third fits, the fourth would need 4 * one. The spare
  // half shows that a picture is placed whole or not at all.
  t.limits.max_picture_base64 = 3 * one + one / 2;
  std::string runs;
  for (int i = 0; i < 5; ++i) runs += run(drawing("rPng"));
  const Body body = body_of(para(runs), t);
  EXPECT_EQ(body.stats.images, 3u);
  EXPECT_EQ(body.stats.skipped_images.size(), 2u);
  EXPECT_EQ(body.text_of(0), "\u00B8\u00B8\u00B8");
}

// A picture that does not fit uses up none of the budget and does not end the placing, so the
// small PNG after two oversized ones still gets in.
TEST(Picture, APictureLargerThanWhatIsLeftGivesWayToSmallerOnes) {
  Tables t = with_pictures();
  t.rels["rBig"] = "media/big.png";
  // Base64 turns 3 bytes into 4 characters, so 3000 bytes become 4000.
  t.media["media/big.png"] = std::vector<std::uint8_t>(3000, 7);
  t.limits.max_picture_base64 = 3000;  // the big picture's 4000 characters never fit
  int calls = 0;
  const docx_import::MetafileRasterizer huge = [&](std::span<const std::uint8_t>) {
    ++calls;
    // 5000 bytes come to 6668 characters, also over the limit. The size that counts is that of the
    // rasterised picture, not of the few metafile bytes.
    return std::optional(std::vector<std::uint8_t>(5000, 1));
  };
  const Body body = body_of(para(run(drawing("rBig") + drawing("rEmf") + drawing("rPng") + drawing("rEmf"))), t, &huge);
  EXPECT_EQ(body.stats.images, 1u);
  // The metafile was converted and then found too large, so both its placements are listed with
  // the skipped images, and it does not count as a converted vector.
  EXPECT_EQ(body.stats.skipped_images,
            (std::vector<docx_import::SkippedPicture>{{"rBig", "media/big.png"}, {"rEmf", "media/b.EMF"},
                                                      {"rEmf", "media/b.EMF"}}));
  EXPECT_EQ(body.stats.vectors_converted, 0u);
  EXPECT_EQ(calls, 1) << "the rasteriser runs once per target, also for a picture that cannot be placed";
}

}  // namespace
