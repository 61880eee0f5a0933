// Character formatting of a text run.
#pragma once

#include <string>

#include "udf_model/color.h"

namespace udf_model {

struct CharStyle {
  std::string family = "Times New Roman";
  float size = 12.0f;  // points
  Color foreground = Color::black();
  Color background = Color::white();
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  bool superscript = false;
  bool subscript = false;

  // The style of text that no run covers, of new and pasted runs, and the
  // base against which a run's attributes are left out on writing. A
  // default-constructed style is the same.
  static CharStyle default_style() { return CharStyle{}; }

  bool operator==(const CharStyle&) const = default;
};

}  // namespace udf_model
