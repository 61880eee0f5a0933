// The object writer: the exact bytes of a small file, the offsets of its
// cross-reference table, bytes reaching the sink as objects end, and every
// mistake or limit reported as an error instead of a broken file.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <string>
#include <vector>

#include "support.h"
#include "udf_pdf/writer.h"

namespace {

using udf_pdf::ByteSpan;
using udf_pdf::Ref;

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

ByteSpan bytes_of(std::string_view s) { return ByteSpan(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

// Objects out of numeric order, a stream, nested dictionaries and arrays.
void write_small_file(udf_pdf::Writer& pdf, std::string_view content) {
  // Object 4 goes out first so that file order and table order differ.
  pdf.header();
  // The stream's dictionary stays open until the statement ends, which is how Filter gets in ahead
  // of Length and the data.
  pdf.stream({4}, bytes_of(content)).name("Filter", "Plain");
  pdf.object({1}).name("Type", "Catalog").ref("Pages", {2});
  {
    udf_pdf::Dict pages = pdf.object({2});
    pages.name("Type", "Pages");
    pages.array("Kids").ref({3});
    pages.integer("Count", 1);
  }
  {
    udf_pdf::Dict page = pdf.object({3});
    page.name("Type", "Page").ref("Parent", {2});
    page.array("MediaBox").integer(0).integer(0).number(595.276f).number(841.89f);
    // Both temporaries close at the semicolon, inner one first, giving an empty Font dictionary
    // inside Resources.
    page.dict("Resources").dict("Font");
    page.ref("Contents", {4});
  }
}

TEST(Writer, SmallFileByteForByte) {
  udf_pdf::VectorSink sink;
  udf_pdf::Writer pdf(sink);
  write_small_file(pdf, "BT ET");
  // Drop the stream's unknown filter before handing the file to qpdf.
  const auto size = pdf.finish({1});
  ASSERT_TRUE(size) << size.error();

  const std::string expected_body =
      "%PDF-1.7\n%\x80\x80\x80\x80\n"
      "4 0 obj\n<< /Filter /Plain /Length 5 >>\nstream\nBT ET\nendstream\nendobj\n"
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Resources << /Font << >> >> "
      "/Contents 4 0 R >>\nendobj\n";
  const std::string text = text_of(sink.bytes());
  // Fatal on purpose: the offsets below are looked up in expected_body and mean nothing unless the
  // real output starts with it.
  ASSERT_EQ(text.substr(0, expected_body.size()), expected_body);
  EXPECT_EQ(*size, sink.bytes().size());

  // Each entry points at its object's "N 0 obj" line.
  const auto offset_of = [&](const char* header) { return expected_body.find(header); };
  char entries[200];
  // Each entry takes exactly 20 bytes, its final space and line feed included. Object 4 starts at
  // 15, right after the header, and object 1 at 84, yet the table lists them by number.
  std::snprintf(entries, sizeof entries,
                "xref\n0 5\n0000000000 65535 f \n%010zu 00000 n \n%010zu 00000 n \n%010zu 00000 n \n%010zu 00000 n \n",
                offset_of("1 0 obj"), offset_of("2 0 obj"), offset_of("3 0 obj"), offset_of("4 0 obj"));
  // The table follows the last object directly, so startxref is the length of the body. Size is
  // the highest object number plus one.
  const std::string trailer = std::string(entries) + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" +
                              std::to_string(expected_body.size()) + "\n%%EOF\n";
  EXPECT_EQ(text.substr(expected_body.size()), trailer);
}

TEST(Writer, QpdfAcceptsTheFileWithoutRepairs) {
  udf_pdf::VectorSink sink;
  udf_pdf::Writer pdf(sink);
  pdf.header();
  const std::string content = "0 0 1 rg\n10 10 100 100 re\nf\n";
  pdf.stream({4}, bytes_of(content));
  pdf.object({1}).name("Type", "Catalog").ref("Pages", {2});
  {
    udf_pdf::Dict pages = pdf.object({2});
    pages.name("Type", "Pages").integer("Count", 1);
    pages.array("Kids").ref({3});
  }
  {
    udf_pdf::Dict page = pdf.object({3});
    page.name("Type", "Page").ref("Parent", {2}).ref("Contents", {4});
    page.array("MediaBox").integer(0).integer(0).integer(200).integer(200);
  }
  ASSERT_TRUE(pdf.finish({1}));
  EXPECT_TRUE(pdftest::qpdf_checks(pdftest::save("small.pdf", sink.bytes())));
}

// A sink that keeps what it was given and can refuse from a byte count on.
class RecordingSink final : public udf_pdf::ByteSink {
 public:
  explicit RecordingSink(std::size_t refuse_after = SIZE_MAX) : refuse_after_(refuse_after) {}
  base::Status<> write(ByteSpan bytes) override {
    // A block that would cross the limit is refused whole, leaving received and calls as they
    // were. With a limit of 100 and 90 bytes held, 10 more are accepted and 11 are not.
    if (received.size() + bytes.size() > refuse_after_) return base::Err{std::string("yazıcı kuyruğu kapandı")};
    received.insert(received.end(), bytes.begin(), bytes.end());
    ++calls;
    return base::ok_status;
  }
  std::vector<std::uint8_t> received;
  int calls = 0;

 private:
  std::size_t refuse_after_;
};

TEST(Writer, BytesReachTheSinkAsEachObjectEnds) {
  RecordingSink sink;
  udf_pdf::Writer pdf(sink);
  pdf.header();
  const std::size_t after_header = sink.received.size();
  // Nine bytes for the version line and six for the comment line with its four high bytes; they
  // arrive without waiting for an object.
  EXPECT_EQ(after_header, 15u);
  {
    // The block keeps the catalog open for the check inside it; leaving the block ends the object.
    udf_pdf::Dict catalog = pdf.object({1});
    catalog.name("Type", "Catalog");
    EXPECT_EQ(sink.received.size(), after_header) << "an open object is not handed on";
  }
  // Stream data goes to the sink as it is; what waits is small.
  const std::vector<std::uint8_t> data(1 << 20, 'x');
  pdf.stream({2}, data);
  EXPECT_GE(sink.received.size(), data.size());
  // The offset counts bytes still waiting in the writer too, so the difference is what it holds
  // back.
  EXPECT_LT(pdf.offset() - sink.received.size(), 64u * 1024);
  ASSERT_TRUE(pdf.finish({1}));

  // The same calls into a plain sink must give the same bytes, however the writer splits its
  // output into blocks.
  udf_pdf::VectorSink whole;
  udf_pdf::Writer same(whole);
  same.header();
  same.object({1}).name("Type", "Catalog");
  same.stream({2}, data);
  ASSERT_TRUE(same.finish({1}));
  EXPECT_EQ(sink.received, whole.bytes());
}

TEST(Writer, MistakesAreErrorsNotBrokenFiles) {
  const struct {
    const char* what;
    void (*write)(udf_pdf::Writer&);
    const char* error;
  } cases[] = {
      {"number twice",
       [](udf_pdf::Writer& pdf) {
         // An unnamed object closes at the semicolon, so these two follow one another and only the
         // repeated number is wrong.
         pdf.object({1});
         pdf.object({1});
       },
       "nesne iki kez yazıldı: 1"},
      {"number left out",
       [](udf_pdf::Writer& pdf) {
         pdf.object({1});
         // A gap can be told only when the file is finished, because objects may come in any order
         // and a later one could still be number 2.
         pdf.object({3});
       },
       "nesne yazılmadı: 2"},
      {"number 0", [](udf_pdf::Writer& pdf) { pdf.object({0}); }, "nesne numarası 1 ile 8.388.607 arasında değil: 0"},
      {"negative number", [](udf_pdf::Writer& pdf) { pdf.object({-4}); }, "arasında değil: -4"},
      {"beyond the reader limit", [](udf_pdf::Writer& pdf) { pdf.object({8'388'608}); },
       "arasında değil: 8388608"},
      {"two objects open",
       [](udf_pdf::Writer& pdf) {
         // The named variable keeps object 1 open while object 2 starts, unlike the temporaries in
         // the other cases.
         udf_pdf::Dict first = pdf.object({1});
         pdf.object({2});
       },
       "bir nesne bitmeden yenisi başladı"},
      {"no objects", [](udf_pdf::Writer&) {}, "dosyada nesne yok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    udf_pdf::VectorSink sink;
    udf_pdf::Writer pdf(sink);
    pdf.header();
    c.write(pdf);
    const auto size = pdf.finish({1});
    ASSERT_FALSE(size);
    // Every message opens with the common prefix; the case's own text may stand anywhere after it.
    EXPECT_EQ(size.error().rfind("PDF yazılamadı: ", 0), 0u) << size.error();
    EXPECT_NE(size.error().find(c.error), std::string::npos) << size.error();
    EXPECT_EQ(text_of(sink.bytes()).find("xref"), std::string::npos) << "no table after an error";
  }

  udf_pdf::VectorSink sink;
  udf_pdf::Writer pdf(sink);
  // Only acceptance of the number is tested. Finishing would fail here, as the lower numbers were
  // never written.
  pdf.object({8'388'607});
  EXPECT_TRUE(pdf.ok()) << "the largest number a reader supports is allowed";

  udf_pdf::Writer open(sink);
  // Stays alive across finish, which must report the open object. Being declared after its writer,
  // it is also destroyed before it.
  udf_pdf::Dict unfinished = open.object({1});
  const auto closed = open.finish({1});
  ASSERT_FALSE(closed);
  EXPECT_NE(closed.error().find("son nesne bitmeden"), std::string::npos);

  udf_pdf::Writer rootless(sink);
  rootless.object({1});
  // The root must be an object that was written, and 2 was not.
  EXPECT_FALSE(rootless.finish({2}));
}

TEST(Writer, AFailingSinkStopsTheFileWithItsReason) {
  // The header's 15 bytes and the catalog's 36 fit within the limit; the 500 bytes of stream data
  // do not.
  RecordingSink sink(100);
  udf_pdf::Writer pdf(sink);
  pdf.header();
  pdf.object({1}).name("Type", "Catalog");
  const std::vector<std::uint8_t> data(500, 'x');
  pdf.stream({2}, data);
  EXPECT_FALSE(pdf.ok());
  // Taken after the failure, so that neither the next object nor finish may reach the sink again.
  const int calls = sink.calls;
  pdf.object({3});
  const auto size = pdf.finish({1});
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error(), "PDF yazılamadı: yazıcı kuyruğu kapandı");
  EXPECT_EQ(sink.calls, calls) << "nothing is written after the failure";
}

// Counts bytes without reading them.
class CountingSink final : public udf_pdf::ByteSink {
 public:
  base::Status<> write(ByteSpan bytes) override {
    count += bytes.size();
    return base::ok_status;
  }
  std::uint64_t count = 0;
};

// Offsets are 64-bit: a file past the ten digits of the cross-reference table
// is an error, not a wrapped offset. The 10 GB of stream data are untouched
// pages of an anonymous mapping, never read.
TEST(Writer, OffsetsBeyondTheTableDigitsAreAnError) {
  // One more than the largest ten-digit number, 9,999,999,999.
  constexpr std::size_t kHuge = 10'000'000'000ull;
  void* pages = mmap(nullptr, kHuge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // The mapping can be refused where address space is limited, which says nothing about the
  // writer, so the test is skipped.
  if (pages == MAP_FAILED) GTEST_SKIP() << "no 10 GB of address space here";
  CountingSink sink;
  udf_pdf::Writer pdf(sink);
  pdf.header();
  pdf.object({1}).name("Type", "Catalog");
  pdf.stream({2}, ByteSpan(static_cast<const std::uint8_t*>(pages), kHuge));
  // The table stores where an object starts, not where it ends: object 2 starts at 51, and object
  // 3 is the first one whose offset has too many digits.
  EXPECT_TRUE(pdf.ok()) << "object 2 starts early in the file";
  pdf.object({3});
  // The stream has ended by now, so its data may go; finish adds only the closing part.
  munmap(pages, kHuge);
  EXPECT_GT(pdf.offset(), udf_pdf::kMaxObjectOffset);
  const auto size = pdf.finish({1});
  ASSERT_FALSE(size);
  EXPECT_NE(size.error().find("10 haneli"), std::string::npos) << size.error();
}

TEST(Content, OperandsBeforeTheirOperatorOneOperationALine) {
  udf_pdf::Content content;
  content.op("BT");
  content.number(128.0f / 255.0f).number(0).number(1).op("rg");
  content.name("F0").number(12).op("Tf");
  {
    // The block closes the array before TJ is written, since an operator follows its finished
    // operands.
    udf_pdf::Array glyphs = content.array();
    const std::uint8_t first[] = {0x00, 0x28, 0x00, 0x5C};
    glyphs.string(first);
    glyphs.number(-66.56901f);
    const std::uint8_t second[] = {0x0D, 0x0A};
    glyphs.hex_string(second);
  }
  content.op("TJ").op("ET");
  using namespace std::string_view_literals;
  // The text holds zero bytes, so it is compared as a string view with its full length; a plain C
  // string would end at the first of them. In the literal string only the parenthesis and the
  // backslash gain a backslash.
  EXPECT_EQ(content.text(), "BT\n0.5019608 0 1 rg\n/F0 12 Tf\n[(\0\\(\0\\\\) -66.56901 <0D0A>] TJ\nET\n"sv);
}

}  // namespace
