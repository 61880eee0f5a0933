/*
 * Gathers the distinct font family names of a document in order of first appearance, and supplies
 * the layout settings used for output. One recursive walk over the elements serves both
 * collectors; the set decides whether a name is new and the vector keeps the order.
 */
#include <string_view>
#include <unordered_set>

#include "snapshot/output_load.h"

namespace snapshot {

namespace {

// The family list with a set beside it, so that a long document's runs are
// checked against the names seen in constant time.
class FamilyList {
 public:
  // Names already in the caller's list are entered first, so a walk appends only new ones. The
  // list is held by reference and must outlive this object.
  explicit FamilyList(std::vector<std::string>& out) : out_(out) {
    for (const std::string& name : out_) seen_.insert(name);
  }

  void add(const std::string& name) {
    if (seen_.insert(name).second) out_.push_back(name);
  }

  // Cells and containers hold elements of their own, so the walk calls itself and reaches a table
  // nested inside a cell.
  void walk(std::span<const udf_model::Element> elements) {
    for (const udf_model::Element& element : elements) {
      if (const auto* paragraph = element.paragraph()) {
        for (const udf_model::Inline& item : paragraph->inlines) {
          if (const auto* run = item.run()) add(run->style.family);
        }
      } else if (const auto* table = element.table()) {
        for (const udf_model::TableRow& row : table->rows) {
          for (const udf_model::TableCell& cell : row.cells) walk(cell.children);
        }
      } else if (const auto* container = element.container()) {
        walk(container->children);
      }
    }
  }

 private:
  std::vector<std::string>& out_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

void collect_font_families(std::span<const udf_model::Element> elements, std::vector<std::string>& families) {
  FamilyList(families).walk(elements);
}

std::vector<std::string> document_font_families(const udf_model::Document& document) {
  std::vector<std::string> families;
  FamilyList list(families);
  list.walk(document.elements);
  for (const udf_model::NamedStyle& style : document.styles) {
    // Named styles come after the body, so their families follow those the runs use; a style
    // without the attribute adds nothing.
    if (const auto it = style.attrs.find(std::string_view("family")); it != style.attrs.end()) list.add(it->second);
  }
  return families;
}

layout::LayoutOptions output_layout_options() {
  layout::LayoutOptions options;
  options.space_extra = 0.0f;
  options.line_height_scale = 1.0f;
  options.sicil_alpha = layout::kNativeSicilAlpha;
  options.active_region = layout::LayoutOptions::kRegionBody;
  options.verification_footer = false;
  options.optimized = false;
  return options;
}

}  // namespace snapshot
