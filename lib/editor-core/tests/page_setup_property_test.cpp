// Random page-number, page-format, picture and style operations, with
// hostile values, mixed with typing, deleting, page breaks, caret moves and
// region switches on generated documents; pictures go mid-word, into empty
// paragraphs, page-break slots and regions, and often right before tables.
// After every step the model's invariants hold (table text in row order, the
// header's text first and the footer's last) and the shadow history agrees;
// each change is one undo entry and a refusal none; page numbers are on
// exactly while the first footer carries a spec. Saves along the way pass
// xmllint. At the end, undoing everything gives the original content.xml,
// and the final document saves and reopens to the same bytes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include "editor_core/editor.h"
#include "editor_core/media.h"
#include "editor_core/named_styles.h"
#include "editor_core/page_setup.h"
#include "editor_core/testing/invariants.h"
#include "editor_core/testing/shadow_history.h"
#include "udf_io/read.h"
#include "udf_io/write.h"
#include "udf_model/testing/rng.h"
#include "udf_model/testing/doc_generator.h"

namespace {

using udf_model::testing::Rng;
using namespace editor_core;
using editor_core::testing::check_invariants;
using editor_core::testing::ShadowHistory;


constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool footer_has_spec(const Editor& ed) {
  for (const auto& e : ed.doc.elements)
    if (e.is_container("footer")) return e.container()->attrs.contains("pageNumber-spec");
  return false;
}

// Every table's cell paragraphs in row order, and the regions' paragraphs
// in the order header, body, footer; empty when so.
std::string order_errors(const Editor& ed) {
  const ParaSpan* previous = nullptr;
  int stage = 0;
  for (const ParaSpan& s : ed.paragraph_spans()) {
    if (s.kind == ParaSpan::kTableCell && previous != nullptr && previous->kind == ParaSpan::kTableCell &&
        previous->element == s.element && s.start < previous->end) {
      return "table text out of row order at " + std::to_string(s.start);
    }
    const int region = s.kind != ParaSpan::kHeaderFooter ? 1 : s.header ? 0 : 2;
    if (region < stage) return "region order broken at " + std::to_string(s.start);
    stage = region;
    previous = &s;
  }
  return "";
}

// A caret for a picture: often at the start or the end of a top-level
// paragraph that a table follows, else anywhere.
Offset picture_caret(const Editor& ed, Rng& rng) {
  const auto& list = ed.doc.elements;
  const auto& tops = ed.top_level_spans();
  std::vector<Offset> before_tables;
  for (std::size_t i = 0; i + 1 < list.size() && i < tops.size(); ++i) {
    if (list[i].paragraph() == nullptr || list[i + 1].table() == nullptr) continue;
    before_tables.push_back(tops[i].start);
    if (tops[i].end > tops[i].start) before_tables.push_back(tops[i].end - 1);
  }
  if (!before_tables.empty() && rng.below(2) == 0) return rng.pick(before_tables);
  return static_cast<Offset>(rng.below(ed.doc.text.size() + 1));
}

// xmllint's complaint about the bytes, or empty when it reads them cleanly.
std::string xmllint_errors(const std::string& xml) {
  const std::string path = ::testing::TempDir() + "page_setup_property_content.xml";
  std::ofstream(path, std::ios::binary) << xml;
  FILE* pipe = popen(("xmllint --noout '" + path + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) return "xmllint did not start";
  std::string output;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  const int status = pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return output.empty() ? "xmllint failed" : output;
  return "";
}

TEST(PageSetupProperty, RandomOperationsKeepTheModel) {
  const std::vector<float> sizes = {0.0f, -3.0f, 3.0f, 8.0f, 120.0f, 800.0f, 1e30f, kInf, -kInf, kNaN};
  const std::vector<std::string> names = {"A", " B ", "   ", "", "default", "hvl-default", "x<y", "a b",
                                          "resolver", "Çizelge", "A"};
  const std::vector<std::string> keys = {"size", "family", "bold", "a b", "x<y", "", "resolver", "name",
                                         "description", "FONT_ATTRIBUTE_KEY", "Alignment"};
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    udf_model::testing::GeneratorOptions gen;
    gen.seed = seed;
    gen.body_chars = 1500;
    gen.header_footer = seed % 3 != 0;
    gen.text_lists = true;
    Editor ed(udf_model::testing::generate_document(gen));
    ShadowHistory shadow(ed);
    const std::string original = udf_io::write::write_content_xml(ed.doc);
    Rng rng(seed);
    for (std::size_t step = 0; step < 150; ++step) {
      const std::size_t n = ed.doc.text.size();
      const std::size_t before = ed.undo_count();
      const std::size_t op = rng.below(17);
      bool refusal = false;
      bool change = true;  // makes exactly one entry (when the history is not full)
      switch (op) {
        case 0: toggle_page_number(ed); break;
        case 1: {
          PageNumberConfig c;
          c.position = static_cast<std::uint8_t>(rng.below(4));
          c.font_size = rng.pick(sizes);
          c.start_number = static_cast<std::int64_t>(rng.next());
          c.show_total = rng.below(2) != 0;
          c.hide_first = rng.below(2) != 0;
          c.hide_single = rng.below(2) != 0;
          c.separator = rng.below(2) ? "" : "<&\"/>";
          c.fore_text = "Sayfa ";
          set_page_number(ed, c);
          break;
        }
        case 2:
          set_page_format(ed, static_cast<std::uint8_t>(rng.below(12)), static_cast<std::uint8_t>(rng.below(2)),
                          rng.pick(sizes), rng.pick(sizes), rng.pick(sizes), 42.0, 20.0, -1.0);
          break;
        case 3:
          if (rng.below(2))
            set_bg_image(ed, udf_model::AttrMap{{"bgImageSource", "x"}});
          else
            set_bg_image(ed, std::nullopt);
          break;
        case 4: ed.set_caret(picture_caret(ed, rng)); insert_image_exact(ed, "iVBORw0KGgo=", rng.pick(sizes), rng.pick(sizes)); break;
        case 5: ed.set_caret(picture_caret(ed, rng)); insert_image_max(ed, "iVBORw0KGgo=", rng.pick(sizes), rng.pick(sizes), rng.pick(sizes)); break;
        case 6: ed.set_caret(picture_caret(ed, rng)); insert_barcode(ed, "TAVRIN-1"); break;
        case 7: resize_image(ed, rng.below(n + 1), rng.pick(sizes), rng.pick(sizes)); change = false; break;
        case 8: toggle_image_border(ed, rng.below(n + 1)); change = false; break;
        case 9: {
          // Most often a top-level picture that is there.
          std::vector<Offset> pictures;
          for (const auto& e : ed.doc.elements) {
            const auto* p = e.paragraph();
            if (p == nullptr) continue;
            for (const auto& in : p->inlines)
              if (const auto* object = in.element(); object != nullptr && object->name == "image")
                pictures.push_back(object->start);
          }
          const Offset at = !pictures.empty() && rng.below(4) != 0 ? rng.pick(pictures)
                                                                   : static_cast<Offset>(rng.below(n + 1));
          wrap_image_in_table(ed, at, rng.below(2) != 0);
          change = false;
          break;
        }
        case 10: {
          udf_model::AttrMap attrs;
          for (int k = 0; k < 3; ++k) attrs[rng.pick(keys)] = rng.below(2) ? "<&\">" : "12";
          const std::string& name = rng.pick(names);
          add_style(ed, name, rng.below(2) ? std::optional<std::string_view>(" d ") : std::nullopt, attrs);
          change = false;
          refusal = name.find_first_not_of(' ') == std::string::npos;
          break;
        }
        case 11: {
          const std::string& name = rng.pick(names);
          delete_style(ed, name);
          change = false;
          refusal = name == "default" || name == "hvl-default";
          break;
        }
        case 12: {
          const std::size_t a = rng.below(n + 1);
          ed.set_selection(a, std::min(n, a + rng.below(40)));
          apply_paragraph_resolver(ed, rng.below(3) ? std::optional<std::string_view>(rng.pick(names)) : std::nullopt);
          break;
        }
        case 13: ed.set_caret(rng.below(n + 1)); ed.insert(U"ab"); change = false; break;
        case 14: ed.set_caret(rng.below(n + 1)); ed.backspace(); change = false; break;
        case 15: ed.set_caret(rng.below(n + 1)); ed.insert_page_break(); change = false; break;
        default:
          if (rng.below(2))
            ed.enter_region(static_cast<std::uint8_t>(rng.below(3)));
          else
            ed.exit_region();
          change = false;
          break;
      }
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " op " + std::to_string(op);
      ASSERT_EQ(check_invariants(ed), "") << where;
      ASSERT_EQ(order_errors(ed), "") << where;
      ASSERT_EQ(shadow.error(), "") << where;
      if (step % 50 == 49) {
        ASSERT_EQ(xmllint_errors(udf_io::write::write_content_xml(ed.doc)), "") << where;
      }
      if (change && before < kUndoEntryLimit) {
        EXPECT_EQ(ed.undo_count(), before + 1) << where;
      }
      if (refusal) {
        EXPECT_EQ(ed.undo_count(), before) << where;
      }
      ASSERT_EQ(page_number_config(ed).has_value(), footer_has_spec(ed)) << where;
    }
    const std::string final_xml = udf_io::write::write_content_xml(ed.doc);
    EXPECT_EQ(xmllint_errors(final_xml), "") << "seed " << seed;
    auto reopened = udf_io::parse_content_xml(final_xml);
    ASSERT_TRUE(reopened.ok()) << "seed " << seed;
    EXPECT_EQ(udf_io::write::write_content_xml(*reopened), final_xml) << "seed " << seed;
    while (ed.can_undo()) ed.undo();
    EXPECT_EQ(udf_io::write::write_content_xml(ed.doc), original) << "seed " << seed;
    EXPECT_EQ(shadow.error(), "") << "seed " << seed;
  }
}

}  // namespace
