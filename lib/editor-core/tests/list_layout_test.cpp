// Text lists converted to list paragraphs against the layout's own
// numbering: a one-format list of level-1 items, numbered 1, 2, 3 ... just
// before, must be drawn with the marker texts it showed as text (letters
// stop at 26: past "z" the two schemes differ by design).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "build.h"
#include "editor_core/editor.h"
#include "layout/lists.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using text_list::ListFormat;
using text_list::ListKind;

// Uses the layout's numbering as the judge of the conversion. For each format and list length it
// makes a text list, records the markers shown, converts the list to attributes and asks the
// layout for each number again. The markers must be read before convert_all_lists(false), which
// takes them out of the text.
TEST(ListLayoutOracle, ConvertedListsKeepTheirMarkerTexts) {
  const std::vector<ListFormat> formats = {
      {U'.', ListKind{ListKind::Decimal, 0}},    {U')', ListKind{ListKind::Decimal, 0}},
      {U'.', ListKind{ListKind::LowerAlpha, 0}}, {U')', ListKind{ListKind::LowerAlpha, 0}},
      {U'.', ListKind{ListKind::UpperAlpha, 0}}, {U')', ListKind{ListKind::UpperAlpha, 0}},
      {U'.', ListKind{ListKind::LowerRoman, 0}}, {U')', ListKind{ListKind::LowerRoman, 0}},
      {U'.', ListKind{ListKind::UpperRoman, 0}}, {U')', ListKind{ListKind::UpperRoman, 0}},
      {U' ', ListKind{ListKind::Bullet, U'\u2022'}},
  };
  for (const ListFormat& format : formats) {
    for (const std::size_t items : {1u, 2u, 9u, 26u}) {
      SCOPED_TRACE(base::encode_utf8(format.code()) + " × " + std::to_string(items));
      udf_model::Document doc = bare();
      Text t(doc);
      for (std::size_t i = 0; i < items; ++i) doc.elements.push_back(t.para({U"madde\n"}));
      doc.elements.push_back(t.para({U"son\n"}));
      Editor ed(std::move(doc));
      // Each "madde\n" is 6 characters, so two items give 2 * 6 - 1 = 11, the last item's line
      // break, and "son" at 12 stays outside the list.
      ed.set_selection(0, items * 6 - 1);
      ASSERT_EQ(ed.insert_text_list_fmt(format), items);
      ASSERT_EQ(ed.renumber_text_list(0), 0u);
      std::vector<std::string> shown;
      for (std::size_t i = 0; i < items; ++i) {
        const ParaSpan& s = ed.region_spans()[i];
        const auto m = text_list::parse_marker(std::u32string_view(ed.doc.text).substr(s.start, s.end - s.start));
        ASSERT_TRUE(m.has_value());
        // consumed counts the tab after the marker too: for "1.\t" it is 3, and taking one off
        // leaves "1.", the form the layout returns.
        shown.push_back(base::encode_utf8(std::u32string_view(ed.doc.text).substr(s.start, m->consumed - 1)));
      }

      ASSERT_EQ(ed.convert_all_lists(false), items);
      // Carries the count from one item to the next, so it must be new for each list and the items
      // must be visited in document order.
      layout::ListCounters counters;
      for (std::size_t i = 0; i < items; ++i) {
        const udf_model::Paragraph& p = *ed.doc.elements[i].paragraph();
        ASSERT_TRUE(p.bulleted || p.numbered);
        const std::string drawn = p.bulleted ? std::string("\u2022")
                                             : layout::list_number_for(counters, layout::list_level(p),
                                                                       layout::number_type(p));
        EXPECT_EQ(drawn, shown[i]) << "item " << i + 1;
      }
    }
  }
}

}  // namespace
