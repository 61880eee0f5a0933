/*
 * Builds JSON text piece by piece, and on top of that a size-limited array of rectangles. One
 * flag, need_comma_, carries the state between calls: each value, key or opening bracket first
 * asks separate() for a comma, and opening brackets and keys clear the flag for what follows.
 * Nesting is not tracked, so callers must pair their begin and end calls.
 */
#include "editor_wasm/json_out.h"

#include <charconv>
#include <cmath>

namespace editor_wasm {

void append_json_escaped(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20) {
      out += "\\u00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
}

void JsonOut::separate() {
  if (need_comma_) out_.push_back(',');
  need_comma_ = true;
}

JsonOut& JsonOut::begin_object() {
  separate();
  out_.push_back('{');
  need_comma_ = false;
  return *this;
}

JsonOut& JsonOut::end_object() {
  out_.push_back('}');
  need_comma_ = true;
  return *this;
}

JsonOut& JsonOut::begin_array() {
  separate();
  out_.push_back('[');
  need_comma_ = false;
  return *this;
}

JsonOut& JsonOut::end_array() {
  out_.push_back(']');
  need_comma_ = true;
  return *this;
}

JsonOut& JsonOut::key(std::string_view name) {
  separate();
  out_.push_back('"');
  append_json_escaped(out_, name);
  out_ += "\":";
  // The value after the colon must not get a comma; its own separate() sets the flag again for the
  // next key.
  need_comma_ = false;
  return *this;
}

JsonOut& JsonOut::string(std::string_view utf8) {
  separate();
  out_.push_back('"');
  append_json_escaped(out_, utf8);
  out_.push_back('"');
  return *this;
}

JsonOut& JsonOut::integer(std::int64_t value) {
  separate();
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, r.ptr);
  return *this;
}

JsonOut& JsonOut::number(double value, int decimals) {
  separate();
  if (!std::isfinite(value)) value = 0.0;
  // The largest double has 309 digits before the point, so with sign and point there is room for
  // 89 decimals.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  out_.append(buf, r.ptr);
  return *this;
}

JsonOut& JsonOut::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
  return *this;
}

JsonOut& JsonOut::null() {
  separate();
  out_ += "null";
  return *this;
}

RectsJson::RectsJson(std::size_t limit) : limit_(limit) { json_.begin_array(); }

bool RectsJson::add(std::span<const layout::HighlightRect> rects) {
  if (over_) return false;
  for (const auto& r : rects) {
    json_.begin_object();
    json_.key("page").integer(static_cast<std::int64_t>(r.page));
    json_.key("x").number(r.x, 3);
    json_.key("y").number(r.top, 3);
    json_.key("w").number(r.width, 3);
    json_.key("h").number(r.height, 3);
    json_.end_object();
    // The closing bracket still has to fit.
    if (json_.text().size() + 1 > limit_) {
      over_ = true;
      return false;
    }
  }
  return true;
}

std::string RectsJson::take() {
  // Past the limit the whole list is given up, not cut short, since json_ holds an array that was
  // never closed.
  if (over_) return "[]";
  json_.end_array();
  return json_.take();
}

}  // namespace editor_wasm
