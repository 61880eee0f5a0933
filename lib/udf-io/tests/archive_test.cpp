// The UDF container: which entries are read and written, what independent
// tools make of our archives, and hostile archives, each of which must end
// in the right error and never in a crash or an exhausted memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "read_udf.h"
#include "support.h"
#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"
#include "zip/archive.h"
#include "zip/crc32.h"
#include "zip/deflate.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using udf_io::UdfError;
using udf_io_test::Bytes;
using udf_io_test::bytes_of;
using udf_io_test::RawEntry;
using udf_model::Document;
using Kind = UdfError::Kind;

// The XML is built on the first call and shared afterwards, so the reference stays valid for the
// whole run. Its one run covers both characters of "a\n".
const std::string& small_content() {
  static const std::string xml = udf_io_test::content_xml("a\n", "<paragraph><content startOffset=\"0\" length=\"2\"/></paragraph>");
  return xml;
}

// Builds an uncompressed entry (method 0) whose declared size and checksum are right, so a test
// that wants a fault has to add it itself. The zero in the checksum's place is overwritten once
// the data is in the entry.
RawEntry stored(std::string name, std::string_view data) {
  RawEntry e{std::move(name), bytes_of(data), 0, 0, static_cast<std::uint32_t>(data.size())};
  e.crc32 = zip::crc32(e.data);
  return e;
}

TEST(UdfArchive, WrittenEntriesAndTheirOrder) {
  Document doc = Document::blank();
  doc.extra_entries = {{"documentproperties.xml", bytes_of("<properties/>")},
                       {"Pictures/ek.bin", Bytes{0, 1, 2, 255}},
                       {"z.txt", {}}};
  const auto bytes = udf_io::write::write_udf(doc);
  ASSERT_TRUE(bytes.ok());
  const auto archive = zip::Archive::open(*bytes);
  ASSERT_TRUE(archive.ok());
  ASSERT_EQ(archive->size(), 4u);
  const char* names[] = {"content.xml", "documentproperties.xml", "Pictures/ek.bin", "z.txt"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(archive->entry(i).name, names[i]);
    // The method is deflate for every entry, even the empty z.txt.
    EXPECT_EQ(archive->entry(i).method, zip::kMethodDeflated);
    // A DOS date packs years since 1980, month and day as year * 512 + month * 32 + day, so 1
    // January 1980 is 0 + 32 + 1 = 33, or 0x0021.
    EXPECT_EQ(archive->entry(i).dos_date, 0x0021);
    EXPECT_EQ(archive->entry(i).dos_time, 0);
  }
  EXPECT_EQ(*udf_io::read_content_xml(*bytes), udf_io::write::write_content_xml(doc));
  // The same document always gives the same bytes.
  EXPECT_EQ(*udf_io::write::write_udf(doc), *bytes);
}

TEST(UdfArchive, SavingDropsTheSignatureAndKeepsTheRest) {
  const auto signed_file = udf_io_test::fixture("archive_entries.udf");
  const auto doc = udf_io::parse_udf(signed_file);
  ASSERT_TRUE(doc.ok());
  const auto saved = udf_io::write::write_udf(*doc);
  ASSERT_TRUE(saved.ok());
  const auto before = zip::Archive::open(signed_file);
  auto after = zip::Archive::open(*saved);
  ASSERT_TRUE(after.ok());
  EXPECT_FALSE(after->find("sign.sgn").has_value());
  ASSERT_EQ(after->size(), before->size() - 1);
  for (std::size_t i = 1; i < after->size(); ++i) {
    // With the signature gone, later entries move up by one place. Entry 1 of the saved file is
    // compared with entry 2 of the original, which requires the fixture to hold content.xml and
    // sign.sgn in its first two places.
    EXPECT_EQ(after->entry(i).name, before->entry(i + 1).name);
    // The extra entries of the document do not include content.xml, hence i - 1.
    EXPECT_EQ(after->read(i).value(), doc->extra_entries[i - 1].bytes);
  }
}

// unzip tests every entry, zipinfo lists content.xml first with the fixed
// time, xmllint reads content.xml: at both levels, for generated documents
// with every feature.
TEST(UdfArchive, IndependentToolsAcceptWhatWeWrite) {
  udf_io_test::Scratch scratch;
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    udf_model::testing::GeneratorOptions options;
    options.seed = seed;
    options.body_chars = 4000;
    options.unknown_nodes = true;
    // Seed 1 runs without awkward values, so a failure there points at ordinary content rather
    // than at unusual values.
    options.awkward_values = seed != 1;
    const Document doc = udf_model::testing::generate_document(options);
    for (const bool fast : {false, true}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (fast ? ", fast" : ""));
      const auto bytes = fast ? udf_io::write::write_udf_fast(doc) : udf_io::write::write_udf(doc);
      ASSERT_TRUE(bytes.ok());
      const auto file = scratch.write("doc.udf", udf_io_test::text_of(*bytes));
      const auto tested = udf_io_test::run_tool("unzip -t " + udf_io_test::quoted(file));
      EXPECT_EQ(tested.status, 0) << tested.output;
      const auto listed = udf_io_test::run_tool("zipinfo " + udf_io_test::quoted(file));
      EXPECT_EQ(listed.status, 0) << listed.output;
      // zipinfo prints two header lines before the entries. The inner find gives the end of the
      // first line, the outer one the end of the second, and one past that is where the first
      // entry's line starts.
      const auto first = listed.output.find('\n', listed.output.find('\n') + 1) + 1;
      const std::string line = listed.output.substr(first, listed.output.find('\n', first) - first);
      EXPECT_THAT(line, testing::EndsWith(" 80-Jan-01 00:00 content.xml"));
      EXPECT_THAT(line, HasSubstr(fast ? " defS " : " defN ")) << "deflate level as zipinfo shows it";
      // The XML is serialised again for xmllint instead of being extracted;
      // WrittenEntriesAndTheirOrder checks that the archived content.xml equals this output.
      const auto content = scratch.write("content.xml", udf_io::write::write_content_xml(doc));
      const auto linted = udf_io_test::run_tool("xmllint --noout " + udf_io_test::quoted(content));
      EXPECT_EQ(linted.status, 0) << linted.output;
    }
  }
}

TEST(UdfArchive, LevelsCompressDifferentlyAndReadTheSame) {
  const Document doc = udf_model::testing::generate_pages(2, 5);
  const auto normal = udf_io::write::write_udf(doc);
  const auto fast = udf_io::write::write_udf_fast(doc);
  const auto stored = udf_io::write::write_udf_level(doc, 0);
  ASSERT_TRUE(normal.ok() && fast.ok() && stored.ok());
  // Level 0 deflates without compressing, so it must give the largest file, and the fastest level
  // must fall between it and the default. The strict comparisons need a document with enough
  // repetition for the levels to differ.
  EXPECT_LT(normal->size(), fast->size());
  EXPECT_LT(fast->size(), stored->size());
  // No level at all means the default one, checked here byte for byte.
  EXPECT_EQ(*udf_io::write::write_udf_level(doc, std::nullopt), *normal);
  // The archives differ in their bytes, so the parsed documents are compared. Both sides have gone
  // through the same writing and reading, which cancels out any normalisation.
  EXPECT_EQ(*udf_io::parse_udf(*fast), *udf_io::parse_udf(*normal));
  EXPECT_EQ(*udf_io::parse_udf(*stored), *udf_io::parse_udf(*normal));
}

// An archive may hold an entry without a name, which no archive can be
// written with: it is not kept, so that the document can be saved.
TEST(UdfArchive, NamelessEntryIsNotKept) {
  // The archive is assembled from raw entries because the writer refuses an empty name. The entry
  // after the nameless one shows that reading carries on past it.
  const auto doc = udf_io::parse_udf(
      udf_io_test::raw_archive({stored("content.xml", small_content()), stored("", "x"), stored("a", "y")}));
  ASSERT_TRUE(doc.ok()) << doc.error().debug();
  ASSERT_EQ(doc->extra_entries.size(), 1u);
  EXPECT_EQ(doc->extra_entries[0].name, "a");
  const auto saved = udf_io::write::write_udf(*doc);
  ASSERT_TRUE(saved.ok()) << saved.error().debug();
  EXPECT_EQ(udf_io::parse_udf(*saved)->extra_entries, doc->extra_entries);
}

TEST(UdfArchive, WriteFailuresNameTheEntry) {
  Document doc = Document::blank();
  doc.extra_entries = {{"", bytes_of("adsız")}};
  const auto result = udf_io::write::write_udf(doc);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, Kind::Container);
  // The message begins with a space because the entry's empty name is put in front of it.
  // can_start turns down an empty name, so the text speaks of opening the entry and not of writing
  // its data.
  EXPECT_EQ(result.error().message, " entry açılamadı: girdi adı boş");
}

TEST(UdfArchive, HostileArchives) {
  const Bytes good = udf_io_test::archive({{"content.xml", small_content()}, {"ek.txt", "ek"}});
  Bytes bad_crc = udf_io_test::raw_archive({stored("content.xml", small_content())});
  // The local header takes 30 bytes and the name content.xml 11, so index 46 is the sixth byte of
  // the content. The stored checksum still belongs to the undamaged bytes and no longer matches.
  bad_crc[30 + 11 + 5] ^= 1;  // a byte of the stored content
  // The entry declares 100 bytes but inflates to one more than the cap, so the declared size does
  // not give it away and the limit has to act on the bytes that come out.
  RawEntry bomb{"content.xml", udf_io_test::zero_bomb(udf_io::kZipLimits.max_entry_size + 1), 8, 0, 100};
  const std::string limit = std::to_string(udf_io::kZipLimits.max_entry_size);

  // Messages are compared as prefixes, since several go on with detail from the ZIP layer. The
  // byte position in the UTF-8 case counts from 0: the template tag before the bad byte is 26
  // bytes long, at offsets 0 to 25. The Content.xml case shows that the entry name is matched with
  // regard to case.
  const struct {
    const char* what;
    Bytes bytes;
    std::string message;  // a prefix
  } cases[] = {
      {"empty", {}, "ZIP açılamadı: "},
      {"not an archive", bytes_of("<template format_id=\"1.8\"/>"), "ZIP açılamadı: "},
      {"cut before the directory end", Bytes(good.begin(), good.end() - 10), "ZIP açılamadı: "},
      {"cut in the data", Bytes(good.begin(), good.begin() + 60), "ZIP açılamadı: "},
      {"no content.xml", udf_io_test::archive({{"Content.xml", small_content()}}),
       "content.xml bulunamadı: arşivde böyle bir girdi yok"},
      {"content.xml not UTF-8", udf_io_test::archive({{"content.xml", "<template format_id=\"1.8\">\xFF"}}),
       "content.xml UTF-8 değil: geçersiz bayt dizisi (bayt 26)"},
      {"content.xml damaged", bad_crc, "content.xml okunamadı: CRC-32"},
      {"content.xml inflates past the cap", udf_io_test::raw_archive({bomb}),
       "content.xml okunamadı: girdi açıldığında " + limit + " bayt sınırını aşıyor"},
      {"extra entry damaged",
       udf_io_test::raw_archive({stored("content.xml", small_content()), RawEntry{"x.bin", Bytes{0xFF, 0xFF}, 8, 0, 4}}),
       "x.bin okunamadı: "},
      {"unknown method",
       udf_io_test::raw_archive({RawEntry{"content.xml", bytes_of(small_content()), 12, 0, 0}}),
       "content.xml okunamadı: desteklenmeyen sıkıştırma yöntemi 12"},
  };
  for (const auto& c : cases) {
    const auto result = udf_io::parse_udf(c.bytes);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error().kind, Kind::Container) << c.what;
    EXPECT_THAT(result.error().message, StartsWith(c.message)) << c.what;
  }
}

// The caps with small limits: one entry too large, all entries together too
// large, too many entries. The real limits are checked with one bomb above.
TEST(UdfArchive, CapsOfOneArchive) {
  // In order: the largest size of one entry, the largest total of all inflated data, and the
  // largest number of entries.
  const zip::Limits limits{4096, 10000, 4};
  // The checksum is the true one for `size` zero bytes, so an entry within the limits reads
  // without error and a failure can only come from a cap. The declared size is 0 whatever the
  // entry holds.
  const auto bomb = [](std::string name, std::size_t size) {
    const Bytes zeros(size, 0);
    return RawEntry{std::move(name), udf_io_test::zero_bomb(size), 8, zip::crc32(zeros), 0};
  };
  const auto content = stored("content.xml", small_content());
  // Each case goes just past one limit and stays within those checked before it. 4097 is one byte
  // over the entry cap. Three entries of 4096 make 12288, over the total of 10000, while each
  // alone is allowed, so the error names the third. Five entries exceed a count of four.
  const struct {
    const char* what;
    std::vector<RawEntry> entries;
    const char* message;
  } cases[] = {
      {"entry", {content, bomb("a.bin", 4097)}, "a.bin okunamadı: girdi açıldığında 4096 bayt sınırını aşıyor"},
      {"total", {content, bomb("a.bin", 4096), bomb("b.bin", 4096), bomb("c.bin", 4096)},
       "c.bin okunamadı: arşivden açılan verinin toplamı 10000 bayt sınırını aşıyor"},
      {"count", {content, content, content, content, content}, "ZIP açılamadı: ZIP arşivinde çok fazla girdi var (5, sınır 4)"},
  };
  for (const auto& c : cases) {
    const auto result = udf_io::detail::parse_udf_within(udf_io_test::raw_archive(c.entries), limits);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error(), UdfError::container(c.message)) << c.what;
  }
  // The passing counterpart: two entries of exactly 4096 bytes make 8192, and the small
  // content.xml still leaves the total below 10000. It shows that the entry cap itself is an
  // allowed size.
  const auto within = udf_io::detail::parse_udf_within(
      udf_io_test::raw_archive({content, bomb("a.bin", 4096), bomb("b.bin", 4096)}), limits);
  ASSERT_TRUE(within.ok()) << within.error().debug();
  EXPECT_EQ(within->extra_entries.size(), 2u);
}

// A valid deflate stream of `blocks` empty stored blocks and then one byte:
// long input, one byte of output.
Bytes padded_one_byte(std::size_t blocks) {
  Bytes stream;
  // A stored block is a header byte, a 16-bit length and the complement of that length, so an
  // empty one takes five bytes: 00, 0000, FFFF. The last block sets the final bit and has length
  // 1. With 20000 blocks the stream is 100006 bytes long and still yields just the x.
  for (std::size_t i = 0; i < blocks; ++i) stream.insert(stream.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF});
  stream.insert(stream.end(), {0x01, 0x01, 0x00, 0xFE, 0xFF, 'x'});
  return stream;
}

// Entries that declare far more than they make leave the document holding
// only what they made: eight declaring 120 MiB each used to keep close to a
// gigabyte allocated.
TEST(UdfArchive, ExtraEntriesHoldOnlyTheirBytes) {
  std::vector<RawEntry> entries{stored("content.xml", small_content())};
  for (int i = 0; i < 8; ++i) {
    // The checksum is that of the single byte really produced, so the entry is accepted although
    // it declares 120 MiB.
    entries.push_back(RawEntry{"ek" + std::to_string(i) + ".bin", padded_one_byte(20000), 8, zip::crc32(bytes_of("x")),
                               120u << 20});
  }
  const auto doc = udf_io::parse_udf(udf_io_test::raw_archive(entries));
  ASSERT_TRUE(doc.ok()) << doc.error().debug();
  ASSERT_EQ(doc->extra_entries.size(), 8u);
  for (const auto& entry : doc->extra_entries) {
    EXPECT_EQ(entry.bytes, bytes_of("x")) << entry.name;
    // Equal contents would not reveal a buffer reserved at the declared size; the capacity does.
    EXPECT_EQ(entry.bytes.capacity(), 1u) << entry.name;
  }
}

// Every prefix of a small file fails cleanly; every single damaged byte
// gives a document that can be saved, or an error.
TEST(UdfArchive, TruncatedAndDamagedFiles) {
  const Bytes whole = udf_io_test::fixture("archive_entries.udf");
  // The loop stops one short of the full size, so it covers the empty input and each proper
  // prefix, but not the intact file.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const auto result = udf_io::parse_udf(std::span(whole).first(size));
    ASSERT_FALSE(result.ok()) << size;
    EXPECT_EQ(result.error().kind, Kind::Container) << size;
  }
  for (std::size_t at = 0; at < whole.size(); ++at) {
    Bytes damaged = whole;
    // Exclusive or with a non-zero value always changes the byte, so no round tests the undamaged
    // file by accident.
    damaged[at] ^= 0x5A;
    const auto result = udf_io::parse_udf(damaged);
    // Whether a damaged file opens is left undecided, since that depends on which byte was hit.
    // What counts is that a document which was accepted can also be written.
    if (result.ok()) {
      EXPECT_TRUE(udf_io::write::write_udf_fast(*result).ok()) << at;
    }
  }
}

TEST(UdfArchive, ContentErrorsPassThrough) {
  // The archive is sound and only the XML inside is broken, so the error must keep its own kind
  // and not be wrapped as a container error.
  const auto xml_error = udf_io::parse_udf(udf_io_test::archive({{"content.xml", "<template format_id=\"1.8\">"}}));
  ASSERT_FALSE(xml_error.ok());
  EXPECT_EQ(xml_error.error(), UdfError::xml("kapanmayan <template>"));
  EXPECT_EQ(xml_error.error().debug(), "Xml(\"kapanmayan <template>\")");

  // The two literals join into content with two root elements. The unsupported format of the first
  // is what gets reported, ahead of any complaint about the second.
  const auto format = udf_io::parse_udf(udf_io_test::archive({{"content.xml", "<template format_id=\"2.0\"/>"
                                                                              "<template format_id=\"2.0\"></template>"}}));
  ASSERT_FALSE(format.ok());
  EXPECT_EQ(format.error(), UdfError::unsupported_format("2.0"));
}

}  // namespace
