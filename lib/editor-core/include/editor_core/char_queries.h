// The one-line description of a character style that the format painter
// shows, for example "Arial · 14 pt · Kalın · renk #FF0000".
#pragma once

#include <string>

#include "udf_model/char_style.h"

namespace editor_core {

// Family, size in whole points (truncated), then "Kalın", "İtalik",
// "Altı çizili", "Üstü çizili" for the flags set and the foreground colour
// when it is not black, joined by " · ". UTF-8.
std::string describe_char_style(const udf_model::CharStyle& style);

}  // namespace editor_core
