#include "xml_out.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"
#include "udf_model/value_text.h"
#include "xml/text.h"

namespace udf_io::detail {
namespace {

// Whether next_scalar's U+FFFD stands for itself, not for invalid bytes.
bool is_real_replacement(std::string_view text, std::size_t start, std::size_t end) {
  return text.substr(start, end - start) == "\xEF\xBF\xBD";
}

// The offset of the first character XML cannot carry (or byte that is not
// UTF-8), or npos. ASCII is checked byte by byte; the rest decoded.
std::size_t first_unwritable(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return pos;
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const char32_t c = base::next_scalar(text, pos);
    const bool invalid = c == base::kReplacementChar && !is_real_replacement(text, start, pos);
    if (invalid || !is_xml_char(c)) return start;
  }
  return std::string_view::npos;
}

// `text` with every character XML cannot carry, and every invalid byte
// sequence, replaced by U+FFFD, starting at `from`.
void append_replacing(std::string& out, std::string_view text, std::size_t from) {
  out.append(text, 0, from);
  for (std::size_t pos = from; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = base::next_scalar(text, pos);
    const bool invalid = c == base::kReplacementChar && !is_real_replacement(text, start, pos);
    if (invalid || !is_xml_char(c)) {
      base::append_utf8(out, base::kReplacementChar);
    } else {
      out.append(text, start, pos - start);
    }
  }
}

// Where `markup` holds a numeric character reference to a character XML
// 1.0 forbids (the reader takes control characters by number, as it takes
// them raw elsewhere), that reference becomes one U+FFFD; references inside
// CDATA sections, comments and processing instructions are plain text and
// stay. Gives false, writing nothing, when there is no such reference.
bool replace_forbidden_references(std::string& out, std::string_view markup) {
  if (markup.find("&#") == std::string_view::npos) return false;
  std::string clean;
  std::size_t copied = 0;
  const auto skip_to = [&](std::size_t from, std::string_view end) {
    const std::size_t at = markup.find(end, from);
    return at == std::string_view::npos ? markup.size() : at + end.size();
  };
  for (std::size_t pos = 0; pos < markup.size();) {
    if (markup[pos] == '<') {
      if (markup.compare(pos, 9, "<![CDATA[") == 0) pos = skip_to(pos + 9, "]]>");
      else if (markup.compare(pos, 4, "<!--") == 0) pos = skip_to(pos + 4, "-->");
      else if (markup.compare(pos, 2, "<?") == 0) pos = skip_to(pos + 2, "?>");
      else ++pos;
      continue;
    }
    if (markup[pos] != '&' || markup.compare(pos, 2, "&#") != 0) {
      ++pos;
      continue;
    }
    std::size_t p = pos + 2;
    const bool hex = p < markup.size() && markup[p] == 'x';
    if (hex) ++p;
    const std::size_t digits = p;
    std::uint32_t value = 0;
    for (; p < markup.size(); ++p) {
      const char c = markup[p];
      unsigned digit;
      if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
      else if (hex && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
      else if (hex && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
      else break;
      value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
    }
    if (p == digits || p >= markup.size() || markup[p] != ';' || is_xml_char(value)) {
      pos = p;
      continue;
    }
    clean.append(markup, copied, pos - copied);
    base::append_utf8(clean, base::kReplacementChar);
    pos = copied = p + 1;
  }
  if (copied == 0) return false;
  clean.append(markup, copied, markup.size() - copied);
  push_clean(out, clean);
  return true;
}

// Output through a small buffer, so that the per-character loop of the text
// writes to memory without growing a string at every byte.
class Sink {
 public:
  explicit Sink(std::string& out) : out_(out) {}
  ~Sink() { flush(); }

  void put(char c) {
    if (used_ == sizeof buffer_) flush();
    buffer_[used_++] = c;
  }
  void put(std::string_view s) {
    if (sizeof buffer_ - used_ < s.size()) flush();
    std::memcpy(buffer_ + used_, s.data(), s.size());
    used_ += s.size();
  }
  // A scalar value above U+007F that XML can carry.
  void put_utf8(char32_t c) {
    if (sizeof buffer_ - used_ < 4) flush();
    char* p = buffer_ + used_;
    if (c < 0x800) {
      p[0] = static_cast<char>(0xC0 | (c >> 6));
      p[1] = static_cast<char>(0x80 | (c & 0x3F));
      used_ += 2;
    } else if (c < 0x10000) {
      p[0] = static_cast<char>(0xE0 | (c >> 12));
      p[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      p[2] = static_cast<char>(0x80 | (c & 0x3F));
      used_ += 3;
    } else {
      p[0] = static_cast<char>(0xF0 | (c >> 18));
      p[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      p[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      p[3] = static_cast<char>(0x80 | (c & 0x3F));
      used_ += 4;
    }
  }
  void flush() {
    out_.append(buffer_, used_);
    used_ = 0;
  }

 private:
  std::string& out_;
  char buffer_[4096];
  std::size_t used_ = 0;
};

class CdataWriter {
 public:
  explicit CdataWriter(std::string& out) : sink_(out) {}
  ~CdataWriter() {
    if (open_) sink_.put("]]>");
  }

  // Most characters go straight through: an open section, and neither a
  // character that may end one nor one that needs care.
  void put(char32_t c) {
    if (open_) {
      if (c >= 0x20 && c < 0x7F && c != U']' && c != U'>') {
        brackets_ = 0;
        sink_.put(static_cast<char>(c));
        return;
      }
      if (c >= 0x80 && c < 0xD800) {
        brackets_ = 0;
        sink_.put_utf8(c);
        return;
      }
    }
    put_with_care(c);
  }

 private:
  void put_with_care(char32_t c) {
    if (c == U'\r') {
      if (open_) sink_.put("]]>");
      open_ = false;
      sink_.put("&#13;");
      return;
    }
    if (!is_xml_char(c)) c = base::kReplacementChar;
    if (!open_) {
      sink_.put("<![CDATA[");
      open_ = true;
      brackets_ = 0;
    }
    if (c < 0x80) {
      // "]]" followed by ">" would end the section: end it after the
      // brackets and start a new one for the ">".
      if (c == U'>' && brackets_ >= 2) sink_.put("]]><![CDATA[");
      brackets_ = c == U']' ? brackets_ + 1 : 0;
      sink_.put(static_cast<char>(c));
    } else {
      brackets_ = 0;
      sink_.put_utf8(c);
    }
  }

  Sink sink_;
  bool open_ = false;
  std::size_t brackets_ = 0;
};

}  // namespace

void push_escaped(std::string& out, std::string_view value) {
  const std::size_t bad = first_unwritable(value);
  if (bad == std::string_view::npos) {
    xml::append_escaped(out, value);
    return;
  }
  std::string clean;
  clean.reserve(value.size() + 8);
  append_replacing(clean, value, bad);
  xml::append_escaped(out, clean);
}

void push_clean(std::string& out, std::string_view markup) {
  if (replace_forbidden_references(out, markup)) return;
  const std::size_t bad = first_unwritable(markup);
  if (bad == std::string_view::npos) {
    out += markup;
    return;
  }
  append_replacing(out, markup, bad);
}

void push_text(std::string& out, std::u32string_view text) {
  CdataWriter writer(out);
  for (const char32_t c : text) writer.put(c);
  if (text.empty() || text.back() != U'\n') writer.put(U'\n');
}

Tag::Tag(std::string& out, std::string_view name) : out_(out) {
  out_ += '<';
  out_ += name;
}

bool Tag::written(std::string_view name) const {
  for (std::size_t i = 0; i < count_; ++i)
    if (written_[i] == name) return true;
  return false;
}

void Tag::begin(std::string_view name) {
  if (count_ < written_.size()) written_[count_++] = name;
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
}

void Tag::text(std::string_view name, std::string_view value) {
  begin(name);
  push_escaped(out_, value);
  end();
}

void Tag::number(std::string_view name, double value) {
  begin(name);
  udf_model::append_number(out_, value);
  end();
}

void Tag::number(std::string_view name, float value) {
  begin(name);
  udf_model::append_number(out_, value);
  end();
}

void Tag::decimal(std::string_view name, std::uint64_t value) {
  begin(name);
  udf_model::append_decimal(out_, value);
  end();
}

void Tag::colour(std::string_view name, udf_model::Color colour) {
  begin(name);
  out_ += udf_model::color_to_udf_int(colour);
  end();
}

void Tag::tab_set(std::string_view name, std::span<const udf_model::TabStop> stops) {
  begin(name);
  udf_model::append_tab_set(out_, stops);
  end();
}

void Tag::kept(const udf_model::AttrMap& attrs) {
  for (const auto& [name, value] : attrs) {
    if (count_ != 0 && written(name)) continue;
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    push_escaped(out_, value);
    end();
  }
}

void Tag::close_empty() { out_ += " />"; }
void Tag::close() { out_ += '>'; }

}  // namespace udf_io::detail
