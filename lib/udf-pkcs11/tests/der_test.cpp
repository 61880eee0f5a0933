// The DER codec and the display rules: hostile encodings refused with their
// reason, SET OF order as OpenSSL's genconf writes it, times against the C
// library, serial texts and common names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

#include "kit.h"
#include "udf_pkcs11/certificate.h"
#include "udf_pkcs11/der.h"
#include "udf_pkcs11/verify.h"

namespace {

using namespace sig_test;
namespace der = udf_pkcs11::der;

// Each case is matched on the exact error text, so rewording a message in the codec breaks this
// test. The texts also fix which check answers first when an input breaks two rules at once.
TEST(DerReader, RefusesWhatIsNotStrictDer) {
  struct Case {
    std::string name;
    Buffer bytes;
    std::string error;
  };
  // 04 82 00 80 spells length 128 in two octets where 81 80 would do. The five-octet length, 2^32,
  // also runs past the end, yet must be reported as too large: the number of length octets is
  // judged first. FF FF FF FF with one byte behind it would wrap if a 32-bit position were added
  // to it.
  const std::vector<Case> cases = {
      {"empty", {}, "beklenen alan eksik"},
      {"header cut", {0x30}, "veri erken bitti"},
      {"indefinite length", {0x30, 0x80, 0x00, 0x00}, "belirsiz uzunluk kabul edilmiyor"},
      {"long form for a short length", {0x04, 0x81, 0x01, 0xAA}, "uzunluk en kısa biçimde yazılmamış"},
      {"leading zero length octet", {0x04, 0x82, 0x00, 0x80}, "uzunluk en kısa biçimde yazılmamış"},
      {"five length octets", {0x04, 0x85, 0x01, 0x00, 0x00, 0x00, 0x00}, "uzunluk çok büyük"},
      {"length past the end", {0x30, 0x03, 0x02, 0x01}, "uzunluk verinin dışına taşıyor"},
      {"long length past the end", {0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, "uzunluk verinin dışına taşıyor"},
      {"multi-byte tag", {0x1F, 0x81, 0x01, 0x00}, "çok baytlı etiket desteklenmiyor"},
      {"trailing bytes", {0x05, 0x00, 0x00}, "yapının sonunda fazladan veri var"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = der::parse_single(c.bytes);
    // ASSERT leaves the whole test, not just this case, because error() is read next and needs a
    // failed result.
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(DerReader, ChildLengthsStayInsideTheirParent) {
  // The inner OCTET STRING claims three bytes, which its SEQUENCE does not
  // hold although the buffer does.
  const Buffer bytes{0x30, 0x03, 0x04, 0x03, 0xAA, 0xBB, 0xCC};
  der::Reader top(bytes);
  const auto seq = top.expect(der::tag::kSequence);
  ASSERT_TRUE(seq.ok());
  // The SEQUENCE owns 04 03 AA. After the child's two header bytes a single byte is left, so a
  // claim of three must fail although BB and CC follow in the buffer.
  auto inner = top.enter(*seq);
  ASSERT_TRUE(inner.ok());
  const auto octets = inner->next();
  ASSERT_FALSE(octets.ok());
  EXPECT_EQ(octets.error(), "uzunluk verinin dışına taşıyor");
}

// Forty SEQUENCEs are wrapped around a NULL. This proves the limit only while kMaxDepth is below
// 40; otherwise the walk would reach the NULL and leave error empty.
TEST(DerReader, NestingIsBounded) {
  Buffer nested{0x05, 0x00};
  for (int i = 0; i < 40; ++i) nested = der::tlv(der::tag::kSequence, nested);
  der::Reader reader(nested);
  int depth = 0;
  std::string error;
  for (;;) {
    const auto element = reader.next();
    ASSERT_TRUE(element.ok());
    if (element->tag != der::tag::kSequence) break;
    auto child = reader.enter(*element);
    if (!child.ok()) {
      error = child.error();
      break;
    }
    // The child takes the place of its parent, so depth counts the successful enter calls. The
    // refused one breaks out before the increment, which is why depth must equal kMaxDepth
    // exactly.
    reader = *child;
    ++depth;
  }
  EXPECT_EQ(depth, der::kMaxDepth);
  EXPECT_EQ(error, "iç içe yapı çok derin");
}

TEST(DerWriter, LengthsRoundTripInTheirShortestForm) {
  struct Case {
    std::size_t length;
    Buffer header;
  };
  // The lengths sit on both sides of each change of form: 127 is the last that fits one octet, 128
  // needs 81 80, 256 needs a second length octet and 65536 a third.
  const Case cases[] = {
      {0, {0x04, 0x00}},
      {127, {0x04, 0x7F}},
      {128, {0x04, 0x81, 0x80}},
      {255, {0x04, 0x81, 0xFF}},
      {256, {0x04, 0x82, 0x01, 0x00}},
      {65536, {0x04, 0x83, 0x01, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const Buffer content(c.length, 0x5A);
    const Buffer encoded = der::tlv(der::tag::kOctetString, content);
    // Only the header is compared byte for byte; the content is checked through the length that
    // parse_single reads back.
    EXPECT_EQ(hex(Buffer(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(c.header.size()))),
              hex(c.header));
    const auto parsed = der::parse_single(encoded);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->content.size(), c.length);
  }
}

// Under bytewise order 02 01 03 comes before 02 01 05 and both before 02 02 01 00. The 100-byte
// string (04 64 ...) goes before the 130-byte one (04 81 82 ...), as its second byte is smaller.
TEST(DerWriter, SetOfOrderIsOpenSsls) {
  // Elements whose order differs between their values, their lengths and
  // their length forms.
  const std::vector<std::pair<std::string, Buffer>> elements = {
      {"INT:5", {0x02, 0x01, 0x05}},
      {"INT:3", {0x02, 0x01, 0x03}},
      {"INT:256", {0x02, 0x02, 0x01, 0x00}},
      {"OCTETSTRING:ab", {0x04, 0x02, 'a', 'b'}},
      {"OCTETSTRING:a", {0x04, 0x01, 'a'}},
      {"FORMAT:HEX,OCTETSTRING:" + std::string(2 * 130, 'e'), der::tlv(der::tag::kOctetString, Buffer(130, 0xEE))},
      {"FORMAT:HEX,OCTETSTRING:" + std::string(2 * 100, 'f'), der::tlv(der::tag::kOctetString, Buffer(100, 0xFF))},
      {"NULL", {0x05, 0x00}},
  };
  Conf conf;
  std::vector<std::string> fields;
  std::vector<Buffer> ours;
  for (const auto& [field, encoding] : elements) {
    fields.push_back(field);
    ours.push_back(encoding);
  }
  conf.section("set", fields);
  EXPECT_EQ(hex(der::set_of(der::tag::kSet, ours)), hex(conf.generate(Pki::get().dir(), "SET:set")));
}

TEST(DerTime, ParsesOnlyDerForms) {
  struct Case {
    std::uint8_t tag;
    std::string text;
    std::string shown;  // empty: refused
  };
  // A two-digit year up to 49 belongs to 20xx and from 50 on to 19xx. The refused rows cover a
  // leap day in a common year (1900 included), month 13, hour 24, second 60, missing seconds, an
  // offset, a blank among the digits, a fraction and text under the wrong tag.
  const Case cases[] = {
      {der::tag::kUtcTime, "240305140709Z", "2024-03-05T14:07:09Z"},
      {der::tag::kUtcTime, "491231235959Z", "2049-12-31T23:59:59Z"},
      {der::tag::kUtcTime, "500101000000Z", "1950-01-01T00:00:00Z"},
      {der::tag::kUtcTime, "240229120000Z", "2024-02-29T12:00:00Z"},
      {der::tag::kGeneralizedTime, "20510101000000Z", "2051-01-01T00:00:00Z"},
      {der::tag::kGeneralizedTime, "20000229235959Z", "2000-02-29T23:59:59Z"},
      {der::tag::kUtcTime, "230229120000Z", ""},
      {der::tag::kUtcTime, "241301000000Z", ""},
      {der::tag::kUtcTime, "240305240000Z", ""},
      {der::tag::kUtcTime, "240305145960Z", ""},
      {der::tag::kUtcTime, "2403051407Z", ""},
      {der::tag::kUtcTime, "240305140709+0100", ""},
      {der::tag::kUtcTime, "24030514070 Z", ""},
      {der::tag::kGeneralizedTime, "19000229000000Z", ""},
      {der::tag::kGeneralizedTime, "20510101000000.5Z", ""},
      {der::tag::kGeneralizedTime, "240305140709Z", ""},
      {der::tag::kOctetString, "240305140709Z", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Buffer content = bytes_of(c.text);
    const auto time = der::parse_time({c.tag, content, {}});
    if (c.shown.empty()) {
      EXPECT_FALSE(time.has_value());
    } else {
      ASSERT_TRUE(time.has_value());
      EXPECT_EQ(der::time_text(*time), c.shown);
    }
  }
}

TEST(DerTime, CalendarAgreesWithTheCLibrary) {
  // The walk covers 1900 up to 2100, so negative times are tested too. A step of one week, one
  // hour and one second (608401 s) keeps moving the time of day instead of sampling midnight.
  for (std::int64_t t = -2208988800; t < 4102444800; t += 86400 * 7 + 3601) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    ASSERT_NE(gmtime_r(&tt, &tm), nullptr);
    const der::Time ours = der::time_from_unix(t);
    // struct tm counts years from 1900 and months from 0, hence the two corrections.
    ASSERT_EQ(ours, (der::Time{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec}))
        << t;
  }
}

TEST(DerOid, DottedText) {
  struct Case {
    Buffer content;
    std::string text;  // empty: invalid
  };
  // The first number packs two arcs: 2A is 42 = 40 + 2, so 1.2, while 88 37 is 8 * 128 + 55 = 1079
  // = 80 + 999, so 2.999. Refused are empty content, a last octet that announces another, a number
  // padded with a leading 80, and an arc wider than 64 bits.
  const Case cases[] = {
      {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02}, "1.2.840.113549.1.7.2"},
      {{0x55, 0x04, 0x03}, "2.5.4.3"},
      {{0x88, 0x37, 0x03}, "2.999.3"},
      {{0x00}, "0.0"},
      {{}, ""},
      {{0x2A, 0x86}, ""},
      {{0x2A, 0x80, 0x01}, ""},
      {{0x2A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, ""},
  };
  for (const Case& c : cases) {
    const auto text = der::oid_text(c.content);
    if (c.text.empty()) {
      EXPECT_FALSE(text.ok()) << hex(c.content);
    } else {
      ASSERT_TRUE(text.ok()) << hex(c.content);
      EXPECT_EQ(*text, c.text);
    }
  }
}

TEST(Display, SerialText) {
  EXPECT_EQ(udf_pkcs11::serial_text(Buffer{0x01, 0xA2, 0xFF}), "01:A2:FF");
  // The leading zero octet is part of the text and is not stripped.
  EXPECT_EQ(udf_pkcs11::serial_text(Buffer{0x00, 0x8F, 0x12}), "00:8F:12");
  EXPECT_EQ(udf_pkcs11::serial_text(Buffer{}), "");
}

TEST(Display, SubjectCommonName) {
  // A new Conf for each name lets every case reuse the prefix "n".
  const auto name_der = [](const Name& name) {
    Conf conf;
    const std::string field = name_field(conf, "n", name);
    return conf.generate(Pki::get().dir(), field);
  };
  struct Case {
    std::string name;
    Name subject;
    std::string cn;
  };
  // In the last case C3 opens a two-byte sequence that 28 cannot continue. Only C3 becomes U+FFFD
  // (EF BF BD); 28 survives as "(".
  const std::vector<Case> cases = {
      {"UTF8String", {{{"countryName", printable_field("TR")}}, {{"commonName", utf8_field("Ayşe Yılmaz")}}},
       "Ayşe Yılmaz"},
      {"PrintableString", {{{"commonName", printable_field("Ali Veli")}}}, "Ali Veli"},
      {"BMPString passed over for a later name",
       {{{"commonName", bmp_field(u"Ayşe")}}, {{"commonName", utf8_field("İkinci")}}}, "İkinci"},
      {"BMPString only", {{{"commonName", bmp_field(u"Ayşe")}}}, "?"},
      {"no common name", {{{"organizationName", utf8_field("Adalet")}}}, "?"},
      {"inside a multi-valued name",
       {{{"organizationName", utf8_field("Adalet")}, {"commonName", utf8_field("Çoklu")}}}, "Çoklu"},
      {"invalid UTF-8", {{{"commonName", string_field(12, Buffer{'a', 0xC3, 0x28})}}}, "a\xEF\xBF\xBD("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(udf_pkcs11::verify::subject_cn(name_der(c.subject)), c.cn);
  }
  // Input that is not DER gives the same "?" as a name without a usable common name.
  EXPECT_EQ(udf_pkcs11::verify::subject_cn(bytes_of("ad değil")), "?");
}

}  // namespace
