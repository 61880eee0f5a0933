/*
 * Checks the suffix match against a table of names: mixed case and a bare suffix match, while
 * short texts and U+0130 in place of a letter do not.
 */
#include "base/ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(Ascii, FileEndingsIgnoreAsciiCaseOnly) {
  struct Case {
    std::string_view text;
    bool docx;
  };
  const Case cases[] = {
      {"a.docx", true},       {"A.DOCX", true}, {"dilek\xC3\xA7" "e.DocX", true}, {".docx", true},
      {"docx", false},        {"a.doc", false}, {"a.docx.txt", false},           {"a.DOCX\xC4\xB0", false},
      {"a.\xC4\xB0ocx", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(base::ends_with_ascii_nocase(c.text, ".docx"), c.docx) << c.text;
}

}  // namespace
