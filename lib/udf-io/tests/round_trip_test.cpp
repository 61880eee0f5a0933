// Writing and reading back keeps a document, up to the canonical form's
// normalisations, and the written form is a fixed point: written, read and
// written again it gives the same bytes.
#include <gtest/gtest.h>

#include "udf_io/testing/canonical.h"
#include "support.h"
#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using udf_io::testing::canonical;
using udf_model::Document;
using udf_model::testing::GeneratorOptions;

// The first difference between two documents, for a readable failure.
std::string first_difference(const Document& a, const Document& b) {
  if (a.format_id != b.format_id) return "format_id";
  if (a.text != b.text) {
    std::size_t i = 0;
    while (i < a.text.size() && i < b.text.size() && a.text[i] == b.text[i]) ++i;
    return "text, character " + std::to_string(i);
  }
  if (a.page != b.page) return "page";
  if (a.resolver != b.resolver) return "resolver";
  if (a.styles != b.styles) return "styles";
  if (a.raw_extras != b.raw_extras) return "raw_extras";
  if (a.extra_entries != b.extra_entries) return "extra_entries";
  if (a.trailing_terminator != b.trailing_terminator) return "trailing_terminator";
  if (a.elements.size() != b.elements.size()) return "number of elements";
  for (std::size_t i = 0; i < a.elements.size(); ++i)
    if (a.elements[i] != b.elements[i]) return "element " + std::to_string(i);
  return "";
}

// Writes, reads back and writes again; checks both halves of the round trip.
void check_round_trip(const Document& doc, const std::string& what) {
  SCOPED_TRACE(what);
  const auto first = udf_io::write::write_udf(doc);
  ASSERT_TRUE(first.ok()) << first.error().debug();
  const auto read = udf_io::parse_udf(*first);
  ASSERT_TRUE(read.ok()) << read.error().debug();
  const Document expected = canonical(doc);
  EXPECT_EQ(first_difference(*read, expected), "");
  EXPECT_TRUE(*read == expected);
  const auto second = udf_io::write::write_udf(*read);
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(*second == *first) << "writing the document read back gave other bytes";
}

TEST(RoundTrip, GeneratedDocumentsOfEveryKind) {
  for (std::uint64_t seed = 1; seed <= 48; ++seed) {
    GeneratorOptions options;
    options.seed = seed;
    options.body_chars = 2500;
    options.header_footer = seed % 3 != 0;
    options.tables = seed % 4 != 1;
    options.lists = seed % 5 != 2;
    options.images = seed % 6 != 3;
    options.page_breaks = seed % 7 != 4;
    options.astral = seed % 2 == 0;
    options.court_properties = seed % 3 != 1;
    options.page_setup = seed % 4 != 2;
    options.unknown_nodes = seed % 2 == 1;
    options.awkward_values = seed % 3 == 2;
    const Document doc = udf_model::testing::generate_document(options);
    ASSERT_EQ(udf_model::testing::check_text_invariants(doc), "");
    check_round_trip(doc, "seed " + std::to_string(seed));
  }
}

TEST(RoundTrip, SmallAndEmptyDocuments) {
  Document blank = Document::blank();
  check_round_trip(blank, "blank");

  Document nothing;  // no format id, no elements, no styles
  nothing.format_id = "1.8";
  check_round_trip(nothing, "no elements");

  Document unterminated = Document::blank();
  unterminated.text = U"son satır sonu yok";
  check_round_trip(unterminated, "text without a final newline");
}

// The hand-made files: read, write, read gives the same document up to the
// canonical form, and the second writing gives the bytes of the first.
TEST(RoundTrip, FixtureFiles) {
  const auto names = udf_io_test::fixture_names();
  ASSERT_GE(names.size(), 10u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto doc = udf_io::parse_udf(udf_io_test::fixture(name));
    ASSERT_TRUE(doc.ok()) << doc.error().debug();
    check_round_trip(*doc, name);
  }
}

}  // namespace
