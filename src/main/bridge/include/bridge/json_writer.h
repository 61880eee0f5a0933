// Writing reply records as compact JSON text by hand: keys in the order the
// writer emits them, no blanks, and number and string forms fixed here
// rather than by a general-purpose library (which writes 595.28f as
// 595.280029296875 and throws on invalid UTF-8).
//
//   std::string out;
//   ObjectWriter(out).u64("id", 3).string("name", name).f32("w_pt", w).end();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin_app::json {

void append_null(std::string& out);
void append_bool(std::string& out, bool value);
void append_u64(std::string& out, std::uint64_t value);
void append_s64(std::string& out, std::int64_t value);

// The shortest decimal that reads back as the same float; a whole number
// keeps one decimal zero ("12.0"); NaN and the infinities are null.
void append_f32(std::string& out, float value);

// A JSON string. Invalid UTF-8 (a file name that is not text) becomes
// U+FFFD, one per maximal invalid sequence; control characters are escaped.
void append_string(std::string& out, std::string_view value);

// A list, each element written by `write(out, element)`.
template <class T, class Write>
void append_list(std::string& out, const std::vector<T>& items, Write&& write) {
  out += '[';
  bool first = true;
  for (const T& item : items) {
    if (!first) out += ',';
    first = false;
    write(out, item);
  }
  out += ']';
}

// One object, written field by field. Keys are the writer's own constants
// (plain ASCII, written as they stand).
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  ObjectWriter& boolean(std::string_view key, bool value) {
    append_bool(field(key), value);
    return *this;
  }
  ObjectWriter& u64(std::string_view key, std::uint64_t value) {
    append_u64(field(key), value);
    return *this;
  }
  ObjectWriter& s64(std::string_view key, std::int64_t value) {
    append_s64(field(key), value);
    return *this;
  }
  ObjectWriter& f32(std::string_view key, float value) {
    append_f32(field(key), value);
    return *this;
  }
  ObjectWriter& string(std::string_view key, std::string_view value) {
    append_string(field(key), value);
    return *this;
  }
  ObjectWriter& optional_f32(std::string_view key, std::optional<float> value) {
    if (value) {
      append_f32(field(key), *value);
    } else {
      append_null(field(key));
    }
    return *this;
  }
  ObjectWriter& optional_string(std::string_view key, const std::optional<std::string>& value) {
    if (value) {
      append_string(field(key), *value);
    } else {
      append_null(field(key));
    }
    return *this;
  }
  // A nested value: `write(out)` appends it.
  template <class Write>
  ObjectWriter& value(std::string_view key, Write&& write) {
    write(field(key));
    return *this;
  }
  template <class T, class Write>
  ObjectWriter& list(std::string_view key, const std::vector<T>& items, Write&& write) {
    append_list(field(key), items, write);
    return *this;
  }
  void end() { out_ += '}'; }

 private:
  // `,"key":` (without the comma first) in one append.
  std::string& field(std::string_view key) {
    char buf[64];
    std::size_t n = 0;
    if (!first_) buf[n++] = ',';
    first_ = false;
    buf[n++] = '"';
    if (key.size() > sizeof buf - 4) key = key.substr(0, sizeof buf - 4);
    key.copy(buf + n, key.size());
    n += key.size();
    buf[n++] = '"';
    buf[n++] = ':';
    out_.append(buf, n);
    return out_;
  }

  std::string& out_;
  bool first_ = true;
};

}  // namespace tavrin_app::json
