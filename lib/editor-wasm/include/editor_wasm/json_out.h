// Compact JSON text for the module's structured results: keys in the order
// they are written, integers in decimal, each floating-point field with the
// fixed number of decimals its export states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "layout/caret_index.h"

namespace editor_wasm {

class JsonOut {
 public:
  JsonOut& begin_object();
  JsonOut& end_object();
  JsonOut& begin_array();
  JsonOut& end_array();

  // The key of the next value inside an object.
  JsonOut& key(std::string_view name);

  JsonOut& string(std::string_view utf8);
  JsonOut& integer(std::int64_t value);
  // `decimals` digits after the point; NaN and infinities, which JSON cannot
  // carry, are written as 0.
  JsonOut& number(double value, int decimals);
  JsonOut& boolean(bool value);
  JsonOut& null();

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void separate();

  std::string out_;
  bool need_comma_ = false;
};

// Appends `utf8` as the body of a JSON string: quotation mark and backslash
// escaped with a backslash, control characters as \uXXXX.
void append_json_escaped(std::string& out, std::string_view utf8);

// Rectangles on pages as [{"page":integer,"x":…,"y":…,"w":…,"h":…},…] with 3
// decimals. Once the text passes the limit (the engine's JSON answer limit)
// nothing more is written and the answer is "[]".
class RectsJson {
 public:
  explicit RectsJson(std::size_t limit);
  // False once the limit has been passed.
  bool add(std::span<const layout::HighlightRect> rects);
  std::string take();

 private:
  JsonOut json_;
  std::size_t limit_;
  bool over_ = false;
};

}  // namespace editor_wasm
