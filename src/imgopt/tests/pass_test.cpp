// The save pass over whole documents: what it changes, what it never
// touches, and that whatever goes wrong the document comes back as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "imgopt/imgopt.h"
#include "imgopt/picture.h"
#include "support.h"
#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"
#include "zip/archive.h"

namespace imgopt_test {
namespace {

using namespace tavrin_app::imgopt;
using udf_model::AttrMap;

// 800 × 600 photograph as PNG: 4:3, well over 40 000 base64 characters.
const std::string& photo_text() {
  // Encoded once, on the first call, and then shared by the tests of this process, so convert runs
  // a single time for it. The returned reference stays valid until the process ends, which is why
  // the pool of generated_with_large_pictures can hold plain pointers to it.
  static const std::string text = b64(magick_write(photo(800, 600, 20), "pass-photo.png"));
  return text;
}
const std::string& jpeg_text() {
  // At 1200 pixels this picture is wider than the 833 that a width of 200 asks for, so it is the
  // one that really gets scaled down. The 800 pixel PNG only changes its format.
  static const std::string text = b64(magick_write(photo(1200, 900, 12), "pass-photo.jpg", "-quality 92"));
  return text;
}
const std::string& bitmap_text() {
  // A few flat colours instead of noise: the first test expects it back as a PNG of the same pixel
  // size, where the photographs become JPEG.
  static const std::string text = b64(magick_write(diagram(300, 200), "pass-diagram.bmp"));
  return text;
}
const std::string& small_text() {
  // 60 × 40 × 3 is 7200 bytes of pixels, about 9600 base64 characters even without compression, so
  // it stays far below the 40 000 limit.
  static const std::string text = b64(magick_write(photo(60, 40), "pass-small.png"));
  return text;
}

// Sizes are passed as text so that tests can hand over values that do not parse, such as "inf".
// The defaults keep the 4 : 3 of the photographs.
AttrMap picture(const std::string& data, std::optional<std::string> width = "200",
                std::optional<std::string> height = "150") {
  AttrMap attrs{{"imageData", data}};
  // nullopt leaves the attribute out altogether, which is a different case from an empty or
  // unreadable value.
  if (width) attrs["width"] = *width;
  if (height) attrs["height"] = *height;
  return attrs;
}

// A failed write is recorded by EXPECT and the test goes on with empty bytes; ASSERT would not
// compile here, since it needs a function that returns void.
Bytes written(const udf_model::Document& doc) {
  auto bytes = udf_io::write::write_udf(doc);
  EXPECT_TRUE(bytes.ok());
  return bytes.ok() ? std::move(bytes).value() : Bytes{};
}

// After a parse failure the caller gets an empty document, so a test that indexes the pictures
// afterwards should first assert how many there are.
udf_model::Document reopened(const Bytes& bytes) {
  auto doc = udf_io::parse_udf(bytes);
  EXPECT_TRUE(doc.ok());
  return doc.ok() ? std::move(doc).value() : udf_model::Document{};
}

// Counts base64 characters, not decoded bytes, which is the unit of before and after in the
// report. A picture without imageData adds nothing.
std::uint64_t length_sum(const std::vector<AttrMap>& pictures) {
  std::uint64_t sum = 0;
  for (const AttrMap& a : pictures)
    if (const auto it = a.find("imageData"); it != a.end()) sum += it->second.size();
  return sum;
}

// Four pictures, three conversions: only the small one falls under the limit. The others cover a
// change of format alone, scaling down, and a lossless result.
TEST(Pass, ReencodesLargePicturesAndCountsEverything) {
  const auto doc = document_with_pictures(
      {picture(photo_text()), picture(small_text()), picture(jpeg_text(), "200", "150"), picture(bitmap_text())});
  const Bytes input = written(doc);
  const CompressedUdf out = compress_udf_images(input);
  // image_attrs walks in document order, so the same index means the same picture before and after
  // the pass.
  const auto before = image_attrs(doc), after = image_attrs(reopened(out.bytes));
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(out.report.total, 4u);
  EXPECT_EQ(out.report.converted, 3u);
  EXPECT_EQ(out.report.before, length_sum(before));
  EXPECT_EQ(out.report.after, length_sum(after));
  EXPECT_FALSE(out.report.skipped_signed);
  EXPECT_EQ(after[1], before[1]);  // below 40 000 characters
  EXPECT_EQ(identify(base64_decode(after[0].at("imageData"))), "JPEG 800 600");  // 833 px: not enlarged
  // Both sides share one scale: 625 / 150 is 4.1667, and 200 times that is 833.3, cut to 833 whole
  // pixels.
  EXPECT_EQ(identify(base64_decode(after[2].at("imageData"))), "JPEG 833 625");
  EXPECT_EQ(identify(base64_decode(after[3].at("imageData"))), "PNG 300 200");
  for (std::size_t i = 0; i < 4; ++i) {
    // The displayed width must survive even where the pixel count changed, otherwise the picture
    // would take up another space on the page.
    EXPECT_EQ(after[i].at("width"), before[i].at("width"));
    EXPECT_LE(after[i].at("imageData").size(), before[i].at("imageData").size());
  }
  // The text also holds one placeholder character per picture, so a lost or doubled one would show
  // up here too.
  EXPECT_EQ(reopened(out.bytes).text, doc.text);
}

TEST(Pass, SignedArchiveIsLeftByteForByte) {
  const auto doc = document_with_pictures({picture(photo_text())});
  const std::string content = udf_io::write::write_content_xml(doc);
  const std::string signature = "SIGNATURE-DATA-SIGNATURE-DATA";
  // Builds the archive by hand because written() offers no way to add a signature entry. Both
  // variants have the same content and differ in at most one bit.
  const auto archive = [&](bool damage_signature) {
    zip::ArchiveWriter writer;
    EXPECT_TRUE(writer.add("content.xml", {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}).ok());
    // Level 0 stores the entry uncompressed, so the signature text stands literally in the archive
    // and the search below can find it.
    EXPECT_TRUE(writer.add("sign.sgn", {reinterpret_cast<const std::uint8_t*>(signature.data()), signature.size()},
                           {.level = 0})
                    .ok());
    Bytes bytes = std::move(writer.finish()).value();
    if (damage_signature) {
      const auto at = std::search(bytes.begin(), bytes.end(), signature.begin(), signature.end());
      EXPECT_NE(at, bytes.end());
      *at ^= 1;  // its checksum no longer matches: it cannot be opened
    }
    return bytes;
  };
  const Bytes signed_udf = archive(false);
  const CompressedUdf out = compress_udf_images(signed_udf);
  EXPECT_EQ(out.bytes, signed_udf);
  // The whole report is compared: for a signed file the other fields keep their defaults, so its
  // pictures are not even counted.
  EXPECT_EQ(out.report, (ImageCompressReport{.skipped_signed = true}));

  // A signature entry that cannot be read does not count: the pass goes on.
  const CompressedUdf unsigned_out = compress_udf_images(archive(true));
  EXPECT_FALSE(unsigned_out.report.skipped_signed);
  EXPECT_EQ(unsigned_out.report.converted, 1u);
}

// The three pictures carry identical data and sizes, so only the extra attribute can explain why
// the first two stay and the third is converted.
TEST(Pass, FormulaAndBarcodePicturesAreNeverTouched) {
  AttrMap formula = picture(photo_text());
  formula["latexSource"] = "\\frac{a}{b}";
  AttrMap barcode = picture(photo_text());
  barcode["barcodeData"] = "TAVRIN-1";
  const auto doc = document_with_pictures({formula, barcode, picture(photo_text())});
  const CompressedUdf out = compress_udf_images(written(doc));
  const auto after = image_attrs(reopened(out.bytes));
  EXPECT_EQ(out.report.total, 3u);
  EXPECT_EQ(out.report.converted, 1u);
  // Compares the full attribute map, so a rewritten width or height would fail as well as new
  // image data.
  EXPECT_EQ(after[0], formula);
  EXPECT_EQ(after[1], barcode);
  // Pictures that are passed over still count with their unchanged length, hence twice the
  // photograph plus the new data of the third.
  EXPECT_EQ(out.report.after, 2 * photo_text().size() + after[2].at("imageData").size());
}

TEST(Pass, SmallPicturesLeaveTheFileAsItWas) {
  const auto doc = document_with_pictures({picture(small_text()), picture(small_text(), "30", "20")});
  const Bytes input = written(doc);
  const CompressedUdf out = compress_udf_images(input);
  EXPECT_EQ(out.bytes, input);
  EXPECT_EQ(out.report.total, 2u);
  EXPECT_EQ(out.report.converted, 0u);
  // Skipped pictures enter both sums with the same length, so a pass that converts nothing reports
  // no saving instead of zeros.
  EXPECT_EQ(out.report.before, out.report.after);
  EXPECT_EQ(out.report.before, 2 * small_text().size());
}

TEST(Pass, MissingSizeFollowsTheProportions) {
  // The picture is 4 : 3; one size given (or readable) gives the other.
  const struct {
    // nullopt means the attribute is absent from the input document.
    std::optional<std::string> width, height;
    // Sizes come out with at most two decimals and no trailing zeros. From 120.567 the height is
    // 120.567 × 3 / 4 = 90.425, written as 90.43; from 120.003 it is 90.002, written as 90. A
    // value that rounds to zero loses its minus sign, so -0.001 gives 0.
    std::string out_width, out_height;
  } cases[] = {
      {"100", std::nullopt, "100", "75"},
      {std::nullopt, "75", "100", "75"},
      {"120.003", std::nullopt, "120", "90"},
      {"120.567", std::nullopt, "120.57", "90.43"},
      {"inf", "75", "100", "75"},  // not finite: absent
      {"NaN", "75", "100", "75"},
      {"1e999", "75", "100", "75"},
      {"12 cm", "75", "100", "75"},  // not a plain number: absent
      {"-0.001", std::nullopt, "0", "0"},
  };
  for (const auto& c : cases) {
    const auto doc = document_with_pictures({picture(photo_text(), c.width, c.height)});
    const CompressedUdf out = compress_udf_images(written(doc));
    // Stops at the first case without a conversion, since the sizes checked below are the ones the
    // pass writes when it converts. The message prints "-" for an absent size.
    ASSERT_EQ(out.report.converted, 1u) << c.width.value_or("-") << " " << c.height.value_or("-");
    const AttrMap after = image_attrs(reopened(out.bytes))[0];
    EXPECT_EQ(after.at("width"), c.out_width) << c.width.value_or("-");
    EXPECT_EQ(after.at("height"), c.out_height) << c.height.value_or("-");
  }
  // Neither size known: the picture stays as it is.
  const auto unsized = document_with_pictures({picture(photo_text(), std::nullopt, "inf"), picture(photo_text())});
  // The second picture is there to be converted, so the document really is written anew and the
  // first has to come through that unchanged.
  const auto after = image_attrs(reopened(compress_udf_images(written(unsized)).bytes));
  // The unreadable "inf" is kept as text too; it is neither removed nor replaced.
  EXPECT_EQ(after[0], picture(photo_text(), std::nullopt, "inf"));
  EXPECT_NE(after[1].at("imageData"), photo_text());
}

TEST(Pass, UndecodablePicturesStayAndStillCount) {
  // 50 000 is a multiple of four, so this is well-formed base64 above the size limit, and it is
  // only the decoded bytes that make no picture.
  const std::string garbage(50000, 'Q');
  // Half a PNG still has its signature and header, so the format is recognisable and the failure
  // comes only when the pixel data ends early.
  Bytes cut = base64_decode(photo_text());
  cut.resize(cut.size() / 2);
  const auto doc = document_with_pictures(
      {picture(garbage), picture(b64(cut)), picture(b64(cut), "100", std::nullopt), picture(photo_text())});
  const CompressedUdf out = compress_udf_images(written(doc));
  const auto before = image_attrs(doc), after = image_attrs(reopened(out.bytes));
  EXPECT_EQ(out.report.total, 4u);
  EXPECT_EQ(out.report.converted, 1u);
  // The third picture has no height and must not get one: a missing size is not filled in when the
  // picture cannot be decoded.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(after[i], before[i]) << i;
}

TEST(Pass, WriterThatFailsOrChangesTheDocumentGivesTheInputBack) {
  const auto doc = document_with_pictures({picture(photo_text()), picture(bitmap_text())});
  const Bytes input = written(doc);
  // A run with the ordinary writer gives the numbers that the failing runs are measured against
  // below.
  const ImageCompressReport counted = compress_udf_images(input).report;
  ASSERT_EQ(counted.converted, 2u);
  const struct {
    const char* name;
    // Takes the place of write_udf, so each case can fail or damage the output at the point where
    // the pass writes its result.
    UdfWriter writer;
  } cases[] = {
      {"fails", [](const udf_model::Document&) -> base::Result<Bytes, udf_io::UdfError> {
         return base::Err{udf_io::UdfError::container("disk full")};
       }},
      {"changes one character", [](const udf_model::Document& d) {
         udf_model::Document changed = d;
         // Replaces one character by another, so length and offsets stay valid and the archive is
         // well formed; only comparing the text can reveal it.
         changed.text[0] = U'X';
         return udf_io::write::write_udf(changed);
       }},
      {"drops a picture", [](const udf_model::Document& d) {
         udf_model::Document changed = d;
         // Index 1 is the picture, because document_with_pictures puts a label run before it and a
         // line end after it. Renamed, it no longer counts as a picture while the text stays the
         // same.
         changed.elements.front().paragraph()->inlines[1].element()->name = "shape";
         return udf_io::write::write_udf(changed);
       }},
      {"writes no archive", [](const udf_model::Document&) -> base::Result<Bytes, udf_io::UdfError> {
         // The writer reports success here, so the fault shows only when the result is opened
         // again: these are the first four bytes of a zip entry with nothing behind them.
         return Bytes{'P', 'K', 3, 4};
       }},
  };
  for (const auto& c : cases) {
    const CompressedUdf out = compress_udf_images(input, {.writer = c.writer});
    EXPECT_EQ(out.bytes, input) << c.name;
    // Only converted drops to 0. total and after keep the values of the ordinary run, although the
    // bytes handed back are those of the input.
    EXPECT_EQ(out.report.converted, 0u) << c.name;
    EXPECT_EQ(out.report.total, counted.total) << c.name;
    EXPECT_EQ(out.report.after, counted.after) << c.name;
  }
}

TEST(Pass, PicturesAtEveryDepth) {
  udf_model::Document doc = document_with_pictures({picture(photo_text()), picture(photo_text()),
                                                    picture(photo_text()), AttrMap{{"width", "10"}}});
  // Second paragraph into a table cell, third into a header, the last
  // (without image data) into a table nested in that cell.
  auto take = [&](std::size_t i) { return std::move(doc.elements[i]); };
  udf_model::Element p1 = take(1), p2 = take(2), p3 = take(3);
  doc.elements.resize(1);
  udf_model::Table inner;
  inner.rows.push_back({{udf_model::TableCell{{std::move(p3)}, {}}}, {}});
  udf_model::Table outer;
  outer.rows.push_back({{udf_model::TableCell{{std::move(p1), udf_model::Element{std::move(inner)}}, {}}}, {}});
  udf_model::Element::Container header{"header", {std::move(p2)}, {}};
  // Placed in front, so the walk meets the header picture first, then the top-level one, then the
  // cell, and last the nested table.
  doc.elements.insert(doc.elements.begin(), udf_model::Element{std::move(header)});
  doc.elements.push_back(udf_model::Element{std::move(outer)});
  // Counts pictures with or without data, so it gives 4 where the total of the report below gives
  // 3.
  EXPECT_EQ(count_images(doc.elements), 4u);

  ImageCompressReport report;
  udf_model::Document changed = doc;
  // Works in place on the elements, with no archive and no check by reopening, so it runs on a
  // copy.
  compress_content_images(changed.elements, report);
  EXPECT_EQ(report.total, 3u);
  EXPECT_EQ(report.converted, 3u);
  const auto after = image_attrs(changed);
  ASSERT_EQ(after.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(identify(base64_decode(after[i].at("imageData"))), "JPEG 800 600");
  // Without data there is nothing to convert, and the missing height is not filled in either.
  EXPECT_EQ(after[3], (AttrMap{{"width", "10"}}));
}

TEST(Pass, BrokenFilesAreAnsweredUnchanged) {
  const Bytes not_zip = {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'};
  zip::ArchiveWriter writer;
  ASSERT_TRUE(writer.add("other.xml", not_zip).ok());
  // A valid archive that has no content.xml, which separates this case from bytes that are no
  // archive at all.
  const Bytes no_content = std::move(writer.finish()).value();
  for (const Bytes& input : {not_zip, no_content, Bytes{}}) {
    const CompressedUdf out = compress_udf_images(input);
    EXPECT_EQ(out.bytes, input);
    EXPECT_EQ(out.report, ImageCompressReport{});
  }
}

// Seven pictures from four sources: the same data at several sizes, a missing height, a missing
// width, a size of zero, and one picture below the limit.
udf_model::Document mixed_document() {
  return document_with_pictures({picture(photo_text()), picture(jpeg_text(), "150", "112.5"), picture(bitmap_text()),
                                 picture(small_text()), picture(photo_text(), "300", std::nullopt),
                                 picture(photo_text(), "0", "0"), picture(jpeg_text(), std::nullopt, "100")});
}

// A generated document with large pictures in place of some of its small
// ones, some of them with a size attribute taken away.
udf_model::Document generated_with_large_pictures(std::uint64_t seed) {
  // The png32 prefix makes convert write an alpha channel, so the single translucent pixel reaches
  // the file.
  static const std::string alpha = b64(magick_write(with_translucent_pixel(photo(400, 300)), "png32:pass-alpha.png"));
  const std::string* pool[] = {&photo_text(), &jpeg_text(), &bitmap_text(), &alpha};
  udf_model::testing::GeneratorOptions options;
  options.seed = seed;
  options.body_chars = 16000;
  udf_model::Document doc = udf_model::testing::generate_document(options);
  std::size_t n = 0;
  // The lambda calls itself for table cells and containers, so it needs a named std::function; an
  // auto variable could not be used inside its own initialiser.
  std::function<void(std::vector<udf_model::Element>&)> replace = [&](auto& elements) {
    for (auto& element : elements) {
      if (auto* table = element.table()) {
        for (auto& row : table->rows)
          for (auto& cell : row.cells) replace(cell.children);
      } else if (auto* container = element.container()) {
        replace(container->children);
      } else if (auto* p = element.paragraph()) {
        for (auto& item : p->inlines) {
          auto* image = item.element();
          if (image == nullptr || image->name != "image" || !image->attrs.contains("imageData")) continue;
          // The formula test comes first, so formula pictures do not advance n. Of the remaining
          // ones every second is left as generated.
          if (image->attrs.contains("latexSource") || ++n % 2 == 0) continue;
          // n is odd here: 1, 3, 5, 7 give n / 2 = 0, 1, 2, 3, so the four sources take turns and
          // the seed shifts the first one.
          image->attrs["imageData"] = *pool[(n / 2 + seed) % 4];
          // With odd n the height goes at 3, 9, 15 and the width at 5, 15, 25, so picture 15 loses
          // both and has no known size.
          if (n % 3 == 0) image->attrs.erase("height");
          if (n % 5 == 0) image->attrs.erase("width");
        }
      }
    }
  };
  replace(doc.elements);
  return doc;
}

TEST(Pass, ThreadsAndMemoryBudgetDoNotChangeTheResult) {
  const Bytes input = written(mixed_document());
  // The cases below include a budget of one byte, less than any picture needs, and 99 threads for
  // seven pictures; neither may block the pass or leave a picture out.
  const auto options = [](unsigned threads, std::uint64_t budget) {
    PassOptions o;
    o.threads = threads;
    o.memory_budget = budget;
    return o;
  };
  const CompressedUdf alone = compress_udf_images(input, options(1, 1u << 30));
  // Makes sure there are several conversions to share out, otherwise the comparison would say
  // little about threads.
  EXPECT_GT(alone.report.converted, 3u);
  for (const PassOptions& other : {options(4, 1u << 30), options(3, 1), options(99, 1u << 30)}) {
    const CompressedUdf out = compress_udf_images(input, other);
    // Compares whole archives, so the order in which threads finish must not show in the output.
    EXPECT_EQ(out.bytes, alone.bytes);
    EXPECT_EQ(out.report, alone.report);
  }
}

TEST(DocumentEntry, SameBytesAsTheFileEntryAndTheDocumentUntouched) {
  // Covers documents with much to convert, with only a small picture, with a picture of unknown
  // size, and generated ones.
  const udf_model::Document docs[] = {
      mixed_document(),
      document_with_pictures({picture(small_text())}),
      document_with_pictures({picture(photo_text(), std::nullopt, "inf")}),
      generated_with_large_pictures(5),
      udf_model::testing::generate_document({}),
  };
  for (const udf_model::Document& doc : docs) {
    // Taken before the call, to prove afterwards that the pass worked on its own copy.
    const udf_model::Document copy = doc;
    const auto entry = compress_document_images(doc);
    ASSERT_TRUE(entry.ok());
    const CompressedUdf file = compress_udf_images(written(doc));
    EXPECT_EQ(entry->bytes, file.bytes);
    EXPECT_EQ(entry->report, file.report);
    EXPECT_EQ(doc, copy);
  }
  // When the written document does not verify, the answer is the plain
  // serialisation of the document as it was.
  const udf_model::Document doc = mixed_document();
  const auto entry = compress_document_images(doc, {.writer = [](const udf_model::Document& d) {
                                                       udf_model::Document changed = d;
                                                       // The last character is the line end of the last
                                                       // paragraph; a space keeps the length, so only the
                                                       // text comparison can notice.
                                                       changed.text.back() = U' ';
                                                       return udf_io::write::write_udf(changed);
                                                     }});
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(entry->bytes, written(doc));
  EXPECT_EQ(entry->report.converted, 0u);
  EXPECT_GT(entry->report.total, 0u);
}

// Generated documents with large pictures put in place of some of their
// small ones: whatever the mix, the result reopens with the same text and
// pictures, and no picture grows.
TEST(Property, GeneratedDocumentsKeepTextAndPictures) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    const Bytes input = written(generated_with_large_pictures(seed));
    // Both sides of the comparison have been written and parsed once, so anything that round trip
    // normalises cannot appear as a change made by the pass.
    const udf_model::Document in = reopened(input);
    const CompressedUdf out = compress_udf_images(input);
    const udf_model::Document back = reopened(out.bytes);
    EXPECT_EQ(back.text, in.text) << seed;
    const auto before = image_attrs(in), after = image_attrs(back);
    ASSERT_EQ(after.size(), before.size()) << seed;
    // Guards against passing for the wrong reason: without a conversion the checks below would
    // compare a document with itself.
    EXPECT_GT(out.report.converted, 0u) << seed;
    for (std::size_t i = 0; i < before.size(); ++i) {
      const auto old_data = before[i].find("imageData"), new_data = after[i].find("imageData");
      // Either both pictures have data or neither has, so checking the old side is enough before
      // both iterators are used.
      ASSERT_EQ(old_data == before[i].end(), new_data == after[i].end());
      if (old_data == before[i].end()) continue;
      EXPECT_LE(new_data->second.size(), old_data->second.size());
      // Only replaced data has to decode; what the pass left alone may be anything the generator
      // put there.
      if (new_data->second != old_data->second) {
        EXPECT_TRUE(decode_picture(base64_decode(new_data->second)).ok());
      }
    }
    EXPECT_EQ(out.report.before, length_sum(before)) << seed;
    EXPECT_EQ(out.report.after, length_sum(after)) << seed;
  }
}

}  // namespace
}  // namespace imgopt_test
