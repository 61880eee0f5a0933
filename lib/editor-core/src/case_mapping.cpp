#include "editor_core/case_mapping.h"

#include "base/unicode.h"

namespace editor_core {

void append_tr_upper(std::u32string& out, char32_t c) {
  if (c == U'i') {
    out.push_back(U'\u0130');
  } else if (c == U'\u0131') {
    out.push_back(U'I');
  } else {
    base::unicode::append_upper(out, c);
  }
}

void append_tr_lower(std::u32string& out, char32_t c) {
  if (c == U'I') {
    out.push_back(U'\u0131');
  } else if (c == U'\u0130') {
    out.push_back(U'i');
  } else {
    base::unicode::append_lower(out, c);
  }
}

std::u32string tr_upper(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (const char32_t c : text) append_tr_upper(out, c);
  return out;
}

std::u32string tr_lower(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (const char32_t c : text) append_tr_lower(out, c);
  return out;
}

std::u32string tr_toggle(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    const std::size_t before = out.size();
    append_tr_upper(out, c);
    if (out.size() == before + 1 && out[before] == c) {
      out.resize(before);
      append_tr_lower(out, c);
    }
  }
  return out;
}

}  // namespace editor_core
