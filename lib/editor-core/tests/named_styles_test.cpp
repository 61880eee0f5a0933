// Named styles: creating, updating and deleting them, applying one to
// paragraphs, and the undo entry each change makes (or a refusal does not).
#include <gtest/gtest.h>

#include "build.h"
#include "editor_core/editor.h"
#include "editor_core/named_styles.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"
#include "udf_io/read.h"
#include "udf_io/write.h"

namespace {

using namespace editor_core;
using namespace editor_core_test;
using editor_core::testing::check_invariants;
using editor_core::testing::ShadowHistory;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The parent name is stored in the style's resolver field, and an empty optional means the style
// has no parent.
udf_model::NamedStyle style(std::string name, udf_model::AttrMap attrs = {}, std::optional<std::string> parent = {}) {
  udf_model::NamedStyle s;
  s.name = std::move(name);
  s.attrs = std::move(attrs);
  s.resolver = std::move(parent);
  return s;
}

// Keeps the order of style_list and drops the labels, so the tests below can check where a style
// was placed as well as whether it exists.
std::vector<std::string> names(const Editor& ed) {
  std::vector<std::string> out;
  for (const auto& [name, label] : style_list(ed)) out.push_back(name);
  return out;
}

// Header "H\n", body "abcd\n" "xy\n", a table with "c\n", footer "Fo\n";
// styles [default, hvl-default, A].
udf_model::Document framed() {
  // Text offsets follow the order in which the paragraphs are built, which here matches the
  // element order: header 0-1, "ab" 2-3, "cd\n" 4-6, "xy\n" 7-9, the cell 10-11 and the footer
  // 12-14. The carets and selections in the tests below are counted from this, so a longer text or
  // a changed build order shifts them all. The first body paragraph has two runs so that a test
  // can treat one run differently from its neighbour.
  udf_model::Document doc = bare();
  Text t(doc);
  Element header = container("header", {t.para({U"H\n"})});
  Element a = t.para({U"ab", U"cd\n"});
  Element b = t.para({U"xy\n"});
  Element table = table_of({{{t.para({U"c\n"})}}});
  Element footer = container("footer", {t.para({U"Fo\n"})});
  doc.elements = {header, a, b, table, footer};
  doc.styles.push_back(style("A", {{"description", "Alpha"}, {"size", "14"}}));
  return doc;
}

TEST(NamedStyles, AddPlacesTrimsAndRefuses) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::string> expected;  // the style names after the call
    bool entry;                          // an undo entry was made
  };
  // A new name lands after hvl-default and before A, not at the end. Names are trimmed before they
  // are looked up, so " A" updates A and does not add a second style. A name that is empty after
  // trimming is refused.
  const std::vector<Case> cases = {
      {"new style right after the base styles", "B", {"default", "hvl-default", "B", "A"}, true},
      {"trimmed name", "  B \t", {"default", "hvl-default", "B", "A"}, true},
      {"only spaces", "   ", {"default", "hvl-default", "A"}, false},
      {"empty", "", {"default", "hvl-default", "A"}, false},
      {"existing base style updated", "hvl-default", {"default", "hvl-default", "A"}, true},
      {"existing style updated in place", " A", {"default", "hvl-default", "A"}, true},
  };
  for (const auto& c : cases) {
    Editor ed(framed());
    ShadowHistory shadow(ed);
    const std::string before = udf_io::write::write_content_xml(ed.doc);
    add_style(ed, c.name, std::nullopt, {{"bold", "true"}});
    EXPECT_EQ(names(ed), c.expected) << c.what;
    EXPECT_EQ(ed.undo_count(), c.entry ? 1u : 0u) << c.what;
    EXPECT_EQ(ed.dirty, c.entry) << c.what;
    // For the refused names there is nothing to undo, so the call must leave the document as it
    // was; for the others it must take back the single entry.
    ed.undo();
    EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), before) << c.what;
    EXPECT_EQ(shadow.error(), "") << c.what;
  }

  // Without a base style of that name, "default" is not created.
  udf_model::Document doc = framed();
  // The first style is "default", so the list is now hvl-default, A.
  doc.styles.erase(doc.styles.begin());
  Editor ed(std::move(doc));
  add_style(ed, "default", std::nullopt, {});
  EXPECT_EQ(names(ed), (std::vector<std::string>{"hvl-default", "A"}));
  EXPECT_FALSE(ed.can_undo());

  // No base style at all: appended.
  udf_model::Document none = framed();
  none.styles = {style("A")};
  Editor ed2(std::move(none));
  add_style(ed2, "B", std::nullopt, {});
  EXPECT_EQ(names(ed2), (std::vector<std::string>{"A", "B"}));
}

// An update replaces the whole attribute map and does not merge into it: size 14 disappears when
// only family is given, and family disappears at the next call. The description and
// FONT_ATTRIBUTE_KEY are the exceptions, carried over from the old map unless the call supplies
// its own.
TEST(NamedStyles, UpdateKeepsDescriptionAndFontKeyUnlessGiven) {
  udf_model::Document doc = framed();
  doc.styles.back().attrs["FONT_ATTRIBUTE_KEY"] = "k1";
  doc.styles.back().resolver = "default";
  Editor ed(std::move(doc));

  add_style(ed, "A", std::nullopt, {{"family", "Arial"}});
  // The pairs are compared in order, and the keys come sorted with upper case first, so
  // FONT_ATTRIBUTE_KEY precedes description.
  EXPECT_EQ(style_attrs(ed, "A"), (Pairs{{"FONT_ATTRIBUTE_KEY", "k1"}, {"description", "Alpha"}, {"family", "Arial"}}));
  EXPECT_EQ(ed.doc.styles.back().resolver, std::optional<std::string>("default"));  // the parent stays

  add_style(ed, "A", "   ", {{"size", "9"}});  // an empty description is not set
  EXPECT_EQ(style_attrs(ed, "A"), (Pairs{{"FONT_ATTRIBUTE_KEY", "k1"}, {"description", "Alpha"}, {"size", "9"}}));

  // A given key replaces the carried one, k1 becoming k2, and the description is trimmed before it
  // is stored.
  add_style(ed, "A", "  Beta ", {{"FONT_ATTRIBUTE_KEY", "k2"}});
  EXPECT_EQ(style_attrs(ed, "A"), (Pairs{{"FONT_ATTRIBUTE_KEY", "k2"}, {"description", "Beta"}}));
  // The second half of a pair is the label, which follows the new description.
  EXPECT_EQ(style_list(ed).back(), (std::pair<std::string, std::string>{"A", "Beta"}));
  EXPECT_EQ(style_list(ed).front(), (std::pair<std::string, std::string>{"default", "default"}));
  EXPECT_TRUE(style_attrs(ed, "missing").empty());
}

// Keys become attribute names in content.xml: those that are not plain XML
// names, or that would reopen as the style's name or parent, are dropped,
// and the saved file reopens with the same styles.
TEST(NamedStyles, HostileKeysAreDroppedAndTheSaveReopens) {
  Editor ed(framed());
  // Of the ten keys passed, size and Left-Indent.x survive; description comes from its own
  // parameter. A space, a markup character, a leading digit, a colon, an empty key and a non-ASCII
  // letter each disqualify a key. Values and the style name are not filtered this way: they keep
  // their markup characters and rely on escaping when written, and the name loses just its outer
  // spaces.
  add_style(ed, " x<y \"&' ", "<d&\">",
            {{"a b", "1"}, {"x<y", "2"}, {"", "3"}, {"resolver", "A"}, {"name", "Z"}, {"1st", "4"},
             {"p:q", "5"}, {"size", "12"}, {"Left-Indent.x", "<&\">"}, {"\xc3\xa7", "6"}});
  EXPECT_EQ(style_attrs(ed, "x<y \"&'"), (Pairs{{"Left-Indent.x", "<&\">"}, {"description", "<d&\">"}, {"size", "12"}}));
  const std::string xml = udf_io::write::write_content_xml(ed.doc);
  auto reopened = udf_io::parse_content_xml(xml);
  ASSERT_TRUE(reopened.ok());
  // Comparing the styles shows that escaping lost nothing on the way through the file; comparing
  // the bytes of a second save shows that writing is stable.
  EXPECT_EQ(reopened->styles, ed.doc.styles);
  EXPECT_EQ(udf_io::write::write_content_xml(*reopened), xml);
}

// Deleting removes every style with the name and the resolver of paragraphs and runs that use it,
// in the body and the footer alike. A child style keeps its parent name even though that style is
// gone, and paragraphs using the child are left alone.
TEST(NamedStyles, DeleteStripsReferencesAndKeepsDanglingParents) {
  udf_model::Document doc = framed();
  doc.styles.push_back(style("Child", {}, "A"));
  doc.styles.push_back(style("A", {{"size", "20"}}));  // a second style of the same name goes too
  // Body paragraph 2 uses A; a run of paragraph 1 and the footer paragraph too.
  doc.elements[2].paragraph()->attrs["resolver"] = "A";
  // This is the run "cd\n". Its paragraph carries no resolver of its own, so the strip has to look
  // at runs separately from paragraphs.
  doc.elements[1].paragraph()->inlines[1].run()->attrs["resolver"] = "A";
  doc.elements[4].container()->children[0].paragraph()->attrs["resolver"] = "A";
  doc.elements[3].table()->rows[0].cells[0].children[0].paragraph()->attrs["resolver"] = "Child";
  Editor ed(std::move(doc));
  ShadowHistory shadow(ed);
  const std::string before = udf_io::write::write_content_xml(ed.doc);

  delete_style(ed, "A");
  EXPECT_EQ(names(ed), (std::vector<std::string>{"default", "hvl-default", "Child"}));
  EXPECT_EQ(ed.doc.styles.back().resolver, std::optional<std::string>("A"));
  EXPECT_FALSE(ed.doc.elements[2].paragraph()->attrs.contains("resolver"));
  EXPECT_FALSE(ed.doc.elements[1].paragraph()->inlines[1].run()->attrs.contains("resolver"));
  EXPECT_FALSE(ed.doc.elements[4].container()->children[0].paragraph()->attrs.contains("resolver"));
  EXPECT_EQ(ed.doc.elements[3].table()->rows[0].cells[0].children[0].paragraph()->attrs.at("resolver"), "Child");
  // Two styles removed and three references stripped still count as one entry, so a single undo
  // brings everything back.
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_EQ(check_invariants(ed), "");

  // Refusals take no entry.
  delete_style(ed, "default");
  delete_style(ed, "hvl-default");
  delete_style(ed, "nothing");
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_EQ(names(ed).size(), 3u);

  ed.undo();
  EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), before);
  // The second undo starts from the redone state, which shows that redo leaves an entry that can
  // be reverted as fully as the first.
  ed.redo();
  ed.undo();
  EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), before);
  EXPECT_EQ(shadow.error(), "");
}

// The strip handles paragraph and run attributes, but not those of an inline element such as a
// picture. The result is false because nothing was changed.
TEST(NamedStyles, StripLeavesElementInlinesAlone) {
  udf_model::Document doc = bare();
  Text t(doc);
  Element p = t.para({U"a"});
  // The picture takes up one character of the text, so a character is added at offset 1, the start
  // given to the object below.
  doc.text.push_back(U'\xb8');
  p.paragraph()->inlines.push_back(object_at("image", 1));
  p.paragraph()->inlines.back().element()->attrs["resolver"] = "S";
  doc.elements = {p};
  EXPECT_FALSE(strip_resolver_everywhere(doc.elements, "S"));
  EXPECT_EQ(doc.elements[0].paragraph()->inlines[1].element()->attrs.at("resolver"), "S");
}

// Applying a style resets the paragraph's bullet, alignment, indents and tab stops and the
// character style of its runs, so that the named style is not overridden. Attribute maps are kept:
// the list level and the link data survive. The caret decides which paragraph is meant.
TEST(NamedStyles, ApplyClearsDirectFormattingOfTheCaretParagraph) {
  udf_model::Document doc = framed();
  Paragraph& p = *doc.elements[1].paragraph();
  p.bulleted = true;
  p.alignment = Paragraph::kAlignCentre;
  p.left_indent = 18.0f;
  p.hanging = 18.0f;
  p.tab_stops.push_back({});
  p.attrs["ListLevel"] = "1";
  p.inlines[0].run()->style.bold = true;
  p.inlines[1].run()->attrs["urlLinkData"] = "u";
  Editor ed(std::move(doc));
  ShadowHistory shadow(ed);
  const std::string before = udf_io::write::write_content_xml(ed.doc);
  ed.set_caret(3);
  EXPECT_EQ(current_paragraph_resolver(ed), std::nullopt);  // the document's style is not reported

  apply_paragraph_resolver(ed, "A");
  // The paragraph is fetched again from the editor because the document was moved into it after p
  // was taken.
  const Paragraph& q = *ed.doc.elements[1].paragraph();
  EXPECT_EQ(q.attrs.at("resolver"), "A");
  EXPECT_EQ(q.attrs.at("ListLevel"), "1");
  EXPECT_FALSE(q.bulleted);
  EXPECT_EQ(q.alignment, Paragraph::kAlignLeft);
  EXPECT_EQ(q.left_indent, 0.0f);
  EXPECT_EQ(q.hanging, 0.0f);
  EXPECT_TRUE(q.tab_stops.empty());
  EXPECT_EQ(q.inlines[0].run()->style, udf_model::CharStyle{});
  EXPECT_EQ(q.inlines[1].run()->attrs.at("urlLinkData"), "u");
  // The header takes 0-1 and "ab" 2-3, so the second run must still start at 4: formatting changes
  // do not move text.
  EXPECT_EQ(q.inlines[1].run()->start, 4u);
  EXPECT_EQ(current_paragraph_resolver(ed), std::optional<std::string>("A"));
  EXPECT_FALSE(ed.doc.elements[2].paragraph()->attrs.contains("resolver"));

  // Passing no name takes the style off the paragraph and is an entry of its own, hence the two
  // undos needed to get the direct formatting back.
  apply_paragraph_resolver(ed, std::nullopt);
  EXPECT_FALSE(ed.doc.elements[1].paragraph()->attrs.contains("resolver"));
  EXPECT_EQ(ed.undo_count(), 2u);
  EXPECT_EQ(check_invariants(ed), "");
  ed.undo();
  ed.undo();
  EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), before);
  EXPECT_EQ(shadow.error(), "");
}

TEST(NamedStyles, ApplyToASelectionStaysInTheRegion) {
  // The selection ends at 14, inside the footer's 12-14, but the caret region is the body, so the
  // footer paragraph must stay without a style. The table cell belongs to the body and is reached.
  Editor ed(framed());
  // From "bcd" in the body into the footer: body paragraphs and the cell's.
  ed.set_selection(3, 14);
  apply_paragraph_resolver(ed, "A");
  EXPECT_EQ(ed.doc.elements[1].paragraph()->attrs.at("resolver"), "A");
  EXPECT_EQ(ed.doc.elements[2].paragraph()->attrs.at("resolver"), "A");
  EXPECT_EQ(ed.doc.elements[3].table()->rows[0].cells[0].children[0].paragraph()->attrs.at("resolver"), "A");
  EXPECT_FALSE(ed.doc.elements[0].container()->children[0].paragraph()->attrs.contains("resolver"));
  EXPECT_FALSE(ed.doc.elements[4].container()->children[0].paragraph()->attrs.contains("resolver"));
  EXPECT_EQ(check_invariants(ed), "");

  // The selection touching "xy" only by its end does not reach it.
  Editor ed2(framed());
  // The first paragraph covers 2-6, and 7 is where "xy" begins. The end of the range is exclusive,
  // so a paragraph that merely starts there is not included.
  ed2.set_selection(2, 7);
  apply_paragraph_resolver(ed2, "A");
  EXPECT_EQ(ed2.doc.elements[1].paragraph()->attrs.at("resolver"), "A");
  EXPECT_FALSE(ed2.doc.elements[2].paragraph()->attrs.contains("resolver"));
}

TEST(NamedStyles, ApplyWithoutAParagraphStillTakesAnEntry) {
  udf_model::Document doc = bare();
  Editor ed(std::move(doc));
  const std::string before = udf_io::write::write_content_xml(ed.doc);
  // The region is set directly because the document has no header. The call finds nothing to
  // style, yet it still records an entry and marks the document dirty while the saved bytes stay
  // equal.
  ed.region = Editor::kRegionHeader;  // no header: no paragraph
  apply_paragraph_resolver(ed, "A");
  EXPECT_EQ(ed.undo_count(), 1u);
  EXPECT_TRUE(ed.dirty);
  EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), before);
  EXPECT_EQ(current_paragraph_resolver(ed), std::nullopt);
}

}  // namespace
