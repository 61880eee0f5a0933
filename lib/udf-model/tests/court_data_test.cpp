/*
 * Checks how a Document looks up court data on demand in two places: key and value entries in the
 * bytes of an extra archive entry, and an id attribute in the raw_extras strings. Both lookups
 * scan text instead of parsing XML, so the tables pair well-formed input with near misses that fix
 * where a match starts and ends. Absent data gives nullopt, and the named accessors also treat an
 * empty value as absent.
 */
#include <gtest/gtest.h>

#include <string>

#include "udf_model/document.h"

namespace {

using udf_model::Document;

// Copies the bytes into the entry, so the view passed in need not outlive the call.
udf_model::ArchiveEntry entry(std::string name, std::string_view bytes) {
  return {std::move(name), std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

Document with_properties(std::string_view xml) {
  Document doc;
  doc.extra_entries.push_back(entry("documentproperties.xml", xml));
  return doc;
}

// The unterminated entry has to stay last: with another entry after it, a search for its closing
// tag could find that entry's tag and give a value.
constexpr std::string_view kProperties =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<properties>\n"
    "<entry key=\"uyapsicil\">12345 / Ankara &amp; Çevresi</entry>\n"
    "<entry key=\"uyapdogrulamakodu\"></entry>\n"
    "<entry key='single'>x</entry>\n"
    "<entry key=\"spaced\" >x</entry>\n"
    "<entry key=\"other\" note=\"y\">x</entry>\n"
    "<entry key=\"a&amp;b\">escaped key</entry>\n"
    "<entry key=\"last\">no closing tag";

// Key and value are treated differently: the value is unescaped before it is returned, while the
// key is compared with the raw text. So "a&amp;b" finds its entry and "a&b" does not.
TEST(DocumentProperty, FindsTheKeyByTextSearch) {
  const Document doc = with_properties(kProperties);
  const struct {
    const char* key;
    std::optional<std::string> expect;
  } cases[] = {
      {"uyapsicil", "12345 / Ankara & Çevresi"},
      {"uyapdogrulamakodu", ""},
      {"missing", std::nullopt},
      // The key must stand in double quotes directly before ">".
      {"single", std::nullopt},
      {"spaced", std::nullopt},
      {"other", std::nullopt},
      // The key is searched as given, not escaped.
      {"a&amp;b", "escaped key"},
      {"a&b", std::nullopt},
      {"last", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(doc.document_property(c.key), c.expect) << c.key;
  EXPECT_EQ(doc.uyap_sicil(), "12345 / Ankara & Çevresi");
  EXPECT_EQ(doc.uyap_verification_code(), std::nullopt);  // present but empty
}

TEST(DocumentProperty, NeedsAValidUtf8EntryOfThatExactName) {
  EXPECT_EQ(Document{}.uyap_sicil(), std::nullopt);

  // The trailing 0xC3 starts a two-byte UTF-8 sequence that never ends. The property before it is
  // intact, yet the whole entry is refused.
  Document broken = with_properties("<entry key=\"uyapsicil\">1</entry>\xC3");
  EXPECT_EQ(broken.document_property("uyapsicil"), std::nullopt);

  Document other_name;
  other_name.extra_entries.push_back(entry("DocumentProperties.xml", "<entry key=\"uyapsicil\">1</entry>"));
  EXPECT_EQ(other_name.uyap_sicil(), std::nullopt);

  // Only the first entry of the name is read.
  Document twice = with_properties("<entry key=\"uyapdogrulamakodu\">AB12</entry>");
  // The second entry holds a key the first one lacks, which shows that a failed lookup does not go
  // on to the next entry of the same name.
  twice.extra_entries.push_back(entry("documentproperties.xml", "<entry key=\"uyapsicil\">2</entry>"));
  EXPECT_EQ(twice.uyap_verification_code(), "AB12");
  EXPECT_EQ(twice.uyap_sicil(), std::nullopt);
}

// The strings are searched in order. A missing ">" is tolerated when the id value is complete, as
// in the case giving "6", but a value without its closing quote gives nothing, and an empty id
// counts as none.
TEST(WebId, ReadsTheIdOfTheFirstWebIdElement) {
  const struct {
    std::vector<std::string> extras;
    std::optional<std::string> expect;
  } cases[] = {
      {{"<webID id=\"123\"/>"}, "123"},
      {{"<webID id=\"123\"></webID>"}, "123"},
      {{"<webID\tid = '7' />"}, "7"},
      {{"<webID\u00A0id=\"x\"/>"}, "x"},
      {{"<webID id=\"a&amp;b&lt;\"/>"}, "a&b<"},
      {{"<other/>", "<webID id=\"9\"/>"}, "9"},
      // An "id" inside another attribute name or value is passed over.
      {{"<webID uid=\"1\" id=\"2\"/>"}, "2"},
      {{"<webID data-id=\"1\" id=\"2\"/>"}, "2"},
      {{"<webID idx=\"1\"/>"}, std::nullopt},
      {{"<webID id=x id=\"3\"/>"}, "3"},
      // Only the first webID element counts; a longer tag name is another element.
      {{"<webID id=\"1\"/>", "<webID id=\"2\"/>"}, "1"},
      {{"<webID/>", "<webID id=\"2\"/>"}, std::nullopt},
      {{"<webIDs id=\"1\"/>", "<webID id=\"2\"/>"}, "2"},
      {{"<webIDs id=\"1\"/>"}, std::nullopt},
      {{"<webID"}, std::nullopt},
      // The tag ends at the first ">", quoted or not.
      {{"<webID a=\">\" id=\"4\"/>"}, std::nullopt},
      {{"<webID>id=\"5\"</webID>"}, std::nullopt},
      {{"<webID id=\"\"/>"}, std::nullopt},
      {{"<webID id=\"1/>"}, std::nullopt},
      {{"<webID id= "}, std::nullopt},
      {{"<webID id=\"6\""}, "6"},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    Document doc;
    doc.raw_extras = c.extras;
    // The label tests for an empty list first, because front() on an empty vector is undefined.
    EXPECT_EQ(doc.uyap_web_id(), c.expect) << (c.extras.empty() ? "" : c.extras.front());
  }
}

}  // namespace
