/*
 * Builds the font side of formula rendering: the faces of the formula's family, the alternative
 * families and the constants that go with them. The context keeps addresses of faces obtained from
 * the font set, so the set must outlive it.
 */
#include "snapshot/math_fonts.h"

#include <string_view>

namespace snapshot {

namespace {

math::FamilyFaces family_faces(const fontset::FontSet& set, std::string_view family) {
  // The order matters: math_fonts takes index 0, with both style flags off, as the regular face.
  return {&set.select(family, false, false), &set.select(family, false, true), &set.select(family, true, false),
          &set.select(family, true, true)};
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  // Blank text becomes empty, which math_fonts replaces with its default family.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

std::vector<math::FamilyFaces> build_alt_families(const fontset::FontSet& set) {
  std::vector<math::FamilyFaces> table;
  for (std::string_view family : {"Cambria", "Times New Roman", "Arial", "Georgia"}) {
    table.push_back(family_faces(set, family));
  }
  return table;
}

math::MathContext math_fonts(const fontset::FontSet& set, const FormulaSettings& settings,
                             std::vector<math::FamilyFaces> alt_families) {
  std::string_view family = trimmed(settings.family);
  if (family.empty()) family = "Cambria";

  math::MathContext context;
  context.faces = family_faces(set, family);
  context.alt_families = std::move(alt_families);
  const font::Font& regular = *context.faces[0];
  // Constants and math font are chosen together: a family with its own constants supplies both,
  // otherwise the built-in constants are paired with a separate lookup.
  if (const auto constants = regular.math_constants()) {
    context.constants = *constants;
    context.math_font = &regular;
  } else {
    context.constants = math::builtin_math_constants();
    context.math_font = set.find("cambria math", false, false);
  }
  // Values above 2 count as 2, so 7 becomes 2.
  context.default_italic = settings.italic <= 1 ? settings.italic : 2;
  context.default_bold = settings.bold;
  return context;
}

}  // namespace snapshot
