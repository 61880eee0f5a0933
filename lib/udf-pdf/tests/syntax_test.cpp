// Numbers, names and strings: their exact text for the cases that matter,
// and a file holding every byte value in names and strings that qpdf checks
// and reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support.h"
#include "udf_pdf/syntax.h"
#include "udf_pdf/writer.h"

namespace {

using udf_pdf::ByteSpan;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct NumberCase {
  float value;
  const char* text;
};

// Integral values as integers, others as the shortest decimal that reads
// back as the same float, never an exponent; values with no PDF form map to
// the nearest that has one.
const NumberCase kNumbers[] = {
    {128.0f / 255.0f, "0.5019608"},
    {-1000.0f / 12.0f, "-83.333336"},
    {700.0f, "700"},
    {0.0f, "0"},
    {-0.0f, "0"},
    {kNaN, "0"},
    // Whole numbers past the integer range: every digit of the float's value
    // (as long as any other digits), as a real.
    {kInf, "340282346638528859811704183484516925440.0"},
    {-kInf, "-340282346638528859811704183484516925440.0"},
    {1e20f, "100000002004087734272.0"},
    {3.4e38f, "339999995214436424907732413799364296704.0"},
    {2147483520.0f, "2147483520"},  // the largest float within the integer range
    {2147483648.0f, "2147483648.0"},
    {-2147483648.0f, "-2147483648.0"},
    {0.798828125f * -1000.0f / 12.0f, "-66.56901"},  // a glyph 0.798828 pt off its pen at 12 pt
    {1e-7f, "0.0000001"},
    {905.2734375f, "905.27344"},
};

TEST(Numbers, WrittenByTheNumberRule) {
  for (const NumberCase& c : kNumbers) {
    std::string out;
    udf_pdf::append_number(out, c.value);
    EXPECT_EQ(out, c.text) << "value " << c.value;
  }
}

TEST(Names, EveryByteOutsideTheRegularCharactersIsEscaped) {
  const struct {
    std::string name;
    const char* text;
  } cases[] = {
      {"Times New Roman", "/Times#20New#20Roman"},
      {"A/B", "/A#2FB"},
      {"X#1", "/X#231"},
      {"Çağdaş", "/#C3#87a#C4#9Fda#C5#9F"},
      {"()<>[]{}%", "/#28#29#3C#3E#5B#5D#7B#7D#25"},
      {"tab\there\nDEL\x7F", "/tab#09here#0ADEL#7F"},
      {std::string("a\0b", 3), "/ab"},
      {"", "/"},
      {"Identity-H", "/Identity-H"},
  };
  for (const auto& c : cases) {
    std::string out;
    udf_pdf::append_name(out, c.name);
    EXPECT_EQ(out, c.text);
  }
}

ByteSpan bytes_of(const std::string& s) { return ByteSpan(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

TEST(Strings, GlyphIdsThatAreDelimitersOrLineEnds) {
  using namespace std::string_literals;
  const struct {
    std::string bytes;
    std::string literal;
    const char* hex;
  } cases[] = {
      {"\x0D\x0A"s, "(\\r\n)"s, "<0D0A>"},
      {"\x28\x5C"s, "(\\(\\\\)"s, "<285C>"},
      {"\x00\x29"s, "(\0\\))"s, "<0029>"},
      {"\x00\x24"s, "(\0$)"s, "<0024>"},
  };
  for (const auto& c : cases) {
    std::string literal;
    udf_pdf::append_literal_string(literal, c.bytes);
    EXPECT_EQ(literal, c.literal);
    std::string hex;
    udf_pdf::append_hex_string(hex, bytes_of(c.bytes));
    EXPECT_EQ(hex, c.hex);
  }
}

// What qpdf's JSON gives for a string: "b:" and hex, or "u:" and its text
// for strings of plain ASCII.
std::string string_bytes(const nlohmann::json& value) {
  const std::string text = pdftest::raw_bytes(value.get<std::string>());
  if (text.rfind("b:", 0) == 0) {
    std::string out;
    for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
      out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return out;
  }
  EXPECT_EQ(text.rfind("u:", 0), 0u) << text;
  for (const char c : text) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "u: string beyond ASCII: " << text;
  return text.substr(2);
}

TEST(SyntaxFile, QpdfChecksTheFileAndReadsEveryValueBack) {
  std::vector<std::string> names;
  for (int b = 0; b < 256; ++b) names.push_back(std::string("a") + static_cast<char>(b) + "b");
  names.insert(names.end(), {"Times New Roman", "Çağdaş", "A/B", "X#1"});

  std::vector<std::string> strings;
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  strings.push_back(all);
  const char specials[] = {0x00, 0x0A, 0x0D, 0x28, 0x29, 0x5C, static_cast<char>(0x80), static_cast<char>(0xFF)};
  for (const char hi : specials) {
    for (const char lo : specials) strings.push_back(std::string{hi, lo});
  }
  strings.push_back("\r\n\r");

  udf_pdf::VectorSink sink;
  udf_pdf::Writer pdf(sink);
  pdf.header();
  pdf.object({1}).name("Type", "Catalog").ref("Pages", {2});
  {
    udf_pdf::Dict pages = pdf.object({2});
    pages.name("Type", "Pages").integer("Count", 0);
    pages.array("Kids");
  }
  {
    udf_pdf::Dict values = pdf.object({3});
    {
      udf_pdf::Array a = values.array("Names");
      for (const auto& n : names) a.name(n);
    }
    {
      udf_pdf::Array a = values.array("Literal");
      for (const auto& s : strings) a.string(bytes_of(s));
    }
    {
      udf_pdf::Array a = values.array("Hex");
      for (const auto& s : strings) a.hex_string(bytes_of(s));
    }
    udf_pdf::Array a = values.array("Numbers");
    for (const NumberCase& c : kNumbers) a.number(c.value);
  }
  ASSERT_TRUE(pdf.finish({1}));
  const auto path = pdftest::save("syntax.pdf", sink.bytes());
  ASSERT_TRUE(pdftest::qpdf_checks(path));

  const nlohmann::json doc = pdftest::qpdf_json(path);
  const nlohmann::json& values = pdftest::object_value(doc, 3);
  ASSERT_EQ(values["/Names"].size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string want = names[i];
    std::erase(want, '\0');
    EXPECT_EQ(pdftest::raw_bytes(values["/Names"][i].get<std::string>()), "/" + want) << "name " << i;
  }
  for (const char* key : {"/Literal", "/Hex"}) {
    ASSERT_EQ(values[key].size(), strings.size());
    for (std::size_t i = 0; i < strings.size(); ++i) {
      EXPECT_EQ(string_bytes(values[key][i]), strings[i]) << key << " string " << i;
    }
  }
  ASSERT_EQ(values["/Numbers"].size(), std::size(kNumbers));
  for (std::size_t i = 0; i < std::size(kNumbers); ++i) {
    float want = kNumbers[i].value;
    if (std::isnan(want)) want = 0.0f;
    if (std::isinf(want)) want = std::copysign(std::numeric_limits<float>::max(), want);
    EXPECT_EQ(static_cast<float>(values["/Numbers"][i].get<double>()), want + 0.0f) << kNumbers[i].text;
  }
}

}  // namespace
