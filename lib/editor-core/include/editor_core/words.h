// Word boundaries for caret movement and word selection. A word character
// is one with the Unicode property Alphabetic or of a number category (Nd,
// Nl, No): the letters and digits of every script. Everything else (spaces,
// punctuation, symbols, the underscore) is a non-word character; there is no
// third class.
#pragma once

#include <string_view>

#include "editor_core/spans.h"

namespace editor_core {

bool is_word_char(char32_t c);

// The start of the word before `offset`: back over non-word characters,
// then over word characters (0 when there is none).
Offset word_left_of(std::u32string_view text, Offset offset);
// The start of the next word: forward over word characters, then over
// non-word characters (the text length when there is none).
Offset word_right_of(std::u32string_view text, Offset offset);

}  // namespace editor_core
