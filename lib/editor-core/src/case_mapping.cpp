#include "editor_core/case_mapping.h"

#include <algorithm>

#include "base/unicode.h"

namespace editor_core {

namespace {

namespace ud = base::unicode::detail;

// One character's Turkish mapping: the direct table answers Latin and
// Turkish letters without a search; the rest from the range tables.
template <bool kUpper>
base::unicode::CaseMapping map_one(char32_t c) {
  base::unicode::CaseMapping m;
  m.size = 1;
  if constexpr (kUpper) {
    if (c == U'i') {
      m.chars[0] = U'\u0130';
      return m;
    }
    if (c == U'\u0131') {
      m.chars[0] = U'I';
      return m;
    }
    return base::unicode::to_upper(c);
  } else {
    if (c == U'I') {
      m.chars[0] = U'\u0131';
      return m;
    }
    if (c == U'\u0130') {
      m.chars[0] = U'i';
      return m;
    }
    return base::unicode::to_lower(c);
  }
}

// Whether the direct table maps c to one character, and which.
template <bool kUpper>
bool direct(char32_t c, char32_t& mapped) {
  if (c >= ud::kDirectEnd) return false;
  if constexpr (kUpper) {
    if (c == U'i' || c == U'\u0131') return false;
    const ud::DirectEntry& e = ud::kDirectTable[c];
    mapped = e.upper;
    return (e.flags & ud::kUpperExpands) == 0;
  } else {
    if (c == U'I' || c == U'\u0130') return false;
    const ud::DirectEntry& e = ud::kDirectTable[c];
    mapped = e.lower;
    return (e.flags & ud::kLowerExpands) == 0;
  }
}

// The whole text, written into a buffer sized for the common case of one
// character per character; longer mappings make room as they come.
template <bool kUpper>
std::u32string map_text(std::u32string_view text) {
  std::u32string out(text.size(), U'\0');
  char32_t* w = out.data();
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    char32_t mapped;
    if (direct<kUpper>(c, mapped)) {
      w[n++] = mapped;
      continue;
    }
    const base::unicode::CaseMapping m = map_one<kUpper>(c);
    // Room for this mapping and one character for each still to come.
    const std::size_t need = n + m.size + (text.size() - i - 1);
    if (need > out.size()) {
      out.resize(std::max(need, out.size() + out.size() / 8));
      w = out.data();
    }
    for (std::size_t k = 0; k < m.size; ++k) w[n++] = m.chars[k];
  }
  out.resize(n);
  return out;
}

}  // namespace

void append_tr_upper(std::u32string& out, char32_t c) { out.append(map_one<true>(c).view()); }

void append_tr_lower(std::u32string& out, char32_t c) { out.append(map_one<false>(c).view()); }

std::u32string tr_upper(std::u32string_view text) { return map_text<true>(text); }

std::u32string tr_lower(std::u32string_view text) { return map_text<false>(text); }

std::u32string tr_toggle(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    char32_t mapped;
    if (direct<true>(c, mapped)) {
      if (mapped != c) {
        out.push_back(mapped);
      } else if (direct<false>(c, mapped)) {
        out.push_back(mapped);
      } else {
        out.append(map_one<false>(c).view());
      }
      continue;
    }
    const base::unicode::CaseMapping up = map_one<true>(c);
    if (up.size == 1 && up.chars[0] == c) {
      out.append(map_one<false>(c).view());
    } else {
      out.append(up.view());
    }
  }
  return out;
}

}  // namespace editor_core
